#include "visibletext.h"

#include "namedecoding.h"

namespace {

// Calls `visit` with every character of the text; a lone surrogate counts
// as the character it is.
template<typename Visit>
void ForEachCharacter(const QString &text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(c, text.at(i + 1)), 2);
            ++i;
        } else {
            visit(char32_t(c.unicode()), 1);
        }
    }
}

} // namespace

bool NeedsVisibleSign(char32_t character)
{
    const char32_t c = character;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c < 0xAD) // nothing else below the soft hyphen, the first format character
        return false;
    return c == 0x2028 || c == 0x2029 || QChar::category(c) == QChar::Other_Format;
}

QString VisibleSign(char32_t character)
{
    if (character < 0x20)
        return QChar(char16_t(0x2400 + character));
    if (character == 0x7F)
        return QChar(char16_t(0x2421));
    return QStringLiteral("<U+%1>").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
}

QString VisibleText(const QString &text)
{
    bool needed = false;
    ForEachCharacter(text, [&needed](char32_t c, int) { needed = needed || NeedsVisibleSign(c); });
    if (!needed)
        return text;
    QString shown;
    shown.reserve(text.size() + 16);
    qsizetype at = 0;
    ForEachCharacter(text, [&](char32_t c, int length) {
        if (NeedsVisibleSign(c))
            shown += VisibleSign(c);
        else
            shown += QStringView(text).sliced(at, length);
        at += length;
    });
    return shown;
}

QString ShownName(const QByteArray &name)
{
    return VisibleText(DecodeName(name));
}
