/*
 * Inserts the break at a clamped position; the line-feed variant converts to CR LF, inserts there
 * and converts back.
 */
#include "paragraphbreak.h"

#include "linebreaks.h"

#include <algorithm>

TextWithCaret InsertParagraphBreak(const QString &text, qsizetype position)
{
    static const QString paragraphBreak = QStringLiteral("<br />\r\n");
    const qsizetype at = std::clamp(position, qsizetype(0), text.size());
    // The break is 8 characters: at 1 in "ab" the caret becomes 9.
    return {QString(text).insert(at, paragraphBreak), at + paragraphBreak.size()};
}

TextWithCaret InsertParagraphBreakInLfText(const QString &lfText, qsizetype lfCaret)
{
    const TextWithCaret crLf = InsertParagraphBreak(WithCrLf(lfText), CrLfPosition(lfText, lfCaret));
    return {WithLf(crLf.text), LfPosition(crLf.text, crLf.caret)};
}
