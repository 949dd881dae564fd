#include "visibletext.h"

#include <algorithm>

bool NeedsVisibleSign(char32_t character)
{
    const char32_t c = character;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F
            || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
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
    // Every character that needs a sign lies in the BMP, so UTF-16 units
    // can be looked at one by one.
    const auto needsSign = [](QChar c) { return NeedsVisibleSign(c.unicode()); };
    if (std::none_of(text.begin(), text.end(), needsSign))
        return text;
    QString shown;
    shown.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (needsSign(c))
            shown += VisibleSign(c.unicode());
        else
            shown += c;
    }
    return shown;
}

QString ShownName(const QByteArray &name)
{
    return VisibleText(QString::fromUtf8(name));
}
