#include "paragraphbreak.h"

#include <algorithm>

TextWithCaret InsertParagraphBreak(const QString &text, qsizetype position)
{
    static const QString paragraphBreak = QStringLiteral("<br />\r\n");
    const qsizetype at = std::clamp(position, qsizetype(0), text.size());
    return {QString(text).insert(at, paragraphBreak), at + paragraphBreak.size()};
}
