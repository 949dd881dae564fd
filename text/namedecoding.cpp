#include "namedecoding.h"

#include <algorithm>

namespace {

bool IsContinuation(uchar byte, uchar low = 0x80, uchar high = 0xBF)
{
    return byte >= low && byte <= high;
}

} // namespace

// Overlong forms and surrogates are no UTF-8, and neither is anything
// beyond U+10FFFF.
NameCharacter NextNameCharacter(QByteArrayView name, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return i < name.size() ? uchar(name[i]) : uchar(0); };
    const uchar lead = byte(at);
    if (lead >= 0xC2 && lead <= 0xDF && IsContinuation(byte(at + 1)))
        return {char32_t(lead & 0x1F) << 6 | (byte(at + 1) & 0x3F), 2};
    if (lead >= 0xE0 && lead <= 0xEF) {
        const uchar low = lead == 0xE0 ? 0xA0 : 0x80;
        const uchar high = lead == 0xED ? 0x9F : 0xBF;
        if (IsContinuation(byte(at + 1), low, high) && IsContinuation(byte(at + 2)))
            return {char32_t(lead & 0x0F) << 12 | char32_t(byte(at + 1) & 0x3F) << 6
                            | (byte(at + 2) & 0x3F),
                    3};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const uchar low = lead == 0xF0 ? 0x90 : 0x80;
        const uchar high = lead == 0xF4 ? 0x8F : 0xBF;
        if (IsContinuation(byte(at + 1), low, high) && IsContinuation(byte(at + 2))
            && IsContinuation(byte(at + 3)))
            return {char32_t(lead & 0x07) << 18 | char32_t(byte(at + 1) & 0x3F) << 12
                            | char32_t(byte(at + 2) & 0x3F) << 6 | (byte(at + 3) & 0x3F),
                    4};
    }
    return {lead, 1}; // ASCII, or a byte that is not UTF-8
}

// Not QString::fromUtf8(): it turns bytes that are not UTF-8 into U+FFFD,
// so that different names read alike, and drops a byte-order mark at the
// start.
QString DecodeName(QByteArrayView name)
{
    if (std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(name);
    QString text;
    text.reserve(name.size());
    for (qsizetype at = 0; at < name.size();) {
        const NameCharacter next = NextNameCharacter(name, at);
        if (QChar::requiresSurrogates(next.character)) {
            text += QChar(QChar::highSurrogate(next.character));
            text += QChar(QChar::lowSurrogate(next.character));
        } else {
            text += QChar(char16_t(next.character));
        }
        at += next.length;
    }
    return text;
}
