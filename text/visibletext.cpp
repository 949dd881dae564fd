/*
 * Finds the characters that need a sign, judging each together with the one before it, and puts
 * signs in their place. ShownName() decodes the bytes and passes the text to VisibleText(), which
 * walks it once to look for such characters and, only if there is one, a second time to build the
 * result. NeedsVisibleSign() tests controls by range and the rest through MayNeedSign(), then
 * exempts selectors that TakesSelector() accepts.
 */
#include "visibletext.h"

#include "namedecoding.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <array>
#include <cstdint>

namespace {

bool MayNeedSignByUnicode(char32_t c)
{
    return c == 0x2028 || c == 0x2029 || u_charType(UChar32(c)) == U_FORMAT_CHAR
            || u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// MayNeedSignByUnicode() for the whole BMP, looked up once: names are shown
// and written a million at a time.
class BmpSigns
{
public:
    BmpSigns()
    {
        // One bit per code point: U+202E is 8238, so bit 46 of word 128.
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (MayNeedSignByUnicode(c))
                m_bits[c / 64] |= std::uint64_t(1) << (c % 64);
        }
    }
    bool contains(char32_t c) const { return m_bits[c / 64] >> (c % 64) & 1; }

private:
    std::array<std::uint64_t, 0x10000 / 64> m_bits{};
};

bool MayNeedSign(char32_t c)
{
    // Filled at the first call; characters beyond the BMP ask ICU each time.
    static const BmpSigns bmp;
    return c < 0x10000 ? bmp.contains(c) : MayNeedSignByUnicode(c);
}

bool IsIdeograph(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_IDEOGRAPHIC);
}

// Whether `selector`, a variation selector, is made for `base`; false for
// anything else.
bool TakesSelector(char32_t base, char32_t selector)
{
    if (selector == 0xFE0E || selector == 0xFE0F)
        return u_hasBinaryProperty(UChar32(base), UCHAR_EMOJI);
    if (selector >= 0xFE00 && selector <= 0xFE0D)
        return IsIdeograph(base) || u_hasBinaryProperty(UChar32(base), UCHAR_MATH);
    if (selector >= 0xE0100 && selector <= 0xE01EF)
        return IsIdeograph(base);
    if ((selector >= 0x180B && selector <= 0x180D) || selector == 0x180F) {
        // Must start as success, since ICU functions return at once when handed a failure code.
        UErrorCode error = U_ZERO_ERROR;
        return uscript_getScript(UChar32(base), &error) == USCRIPT_MONGOLIAN && U_SUCCESS(error);
    }
    return false;
}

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

bool NeedsVisibleSign(char32_t character, char32_t previous)
{
    const char32_t c = character;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    if (c < 0xAD || !MayNeedSign(c)) // nothing below the soft hyphen, the first such character
        return false;
    // The previous character counts even if it became a sign itself: of two U+FE0F after an emoji,
    // the second follows a selector, not an emoji, and gets a sign.
    return !TakesSelector(previous, c);
}

QString VisibleSign(char32_t character)
{
    if (character < 0x20)
        return QChar(char16_t(0x2400 + character));
    if (character == 0x7F)
        return QChar(char16_t(0x2421));
    // Padded to at least four digits: U+00AD gives "<U+00AD>", U+E0100 gives "<U+E0100>".
    return QStringLiteral("<U+%1>").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
}

QString VisibleText(const QString &text)
{
    bool needed = false;
    char32_t previous = 0;
    ForEachCharacter(text, [&](char32_t c, int) {
        needed = needed || NeedsVisibleSign(c, previous);
        previous = c;
    });
    if (!needed)
        return text;
    QString shown;
    shown.reserve(text.size() + 16);
    // Counts UTF-16 units, not characters, so it moves by 2 past a surrogate pair and sliced()
    // copies the pair whole.
    qsizetype at = 0;
    previous = 0;
    ForEachCharacter(text, [&](char32_t c, int length) {
        if (NeedsVisibleSign(c, previous))
            shown += VisibleSign(c);
        else
            shown += QStringView(text).sliced(at, length);
        at += length;
        previous = c;
    });
    return shown;
}

QString ShownName(const QByteArray &name)
{
    return VisibleText(DecodeName(name));
}
