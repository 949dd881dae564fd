#include "pageencoding.h"

#include "pagecursor.h"
#include "visibletext.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <string_view>

// A directory of 100,000 files makes 100,000 links: names go from their
// bytes straight to the page's bytes, in one pass, written in place.

namespace {

void PutReference(PageCursor &out, char32_t character)
{
    out.put("&#");
    out.putDecimal(character);
    out.put(';');
}

// A character as page text: its own byte up to U+00FF, a reference beyond.
void PutCharacter(PageCursor &out, char32_t character)
{
    if (character <= 0xFF)
        out.put(char(character));
    else
        PutReference(out, character);
}

void PutAscii(PageCursor &out, char c)
{
    switch (c) {
    case '&': out.put("&amp;"); break;
    case '<': out.put("&lt;"); break;
    case '>': out.put("&gt;"); break;
    case '"': out.put("&quot;"); break;
    default: out.put(c); break;
    }
}

void PutVisibleSign(PageCursor &out, char32_t character)
{
    const QString sign = VisibleSign(character);
    for (const QChar c : sign) {
        if (c.unicode() < 0x80)
            PutAscii(out, char(c.unicode()));
        else
            PutCharacter(out, c.unicode());
    }
}

bool IsContinuation(uchar byte, uchar low = 0x80, uchar high = 0xBF)
{
    return byte >= low && byte <= high;
}

// The character that starts at `at` and its length, or a length of 0 where
// the bytes are not UTF-8 (overlong forms and surrogates included).
std::pair<char32_t, int> DecodeUtf8(QByteArrayView bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : uchar(0); };
    const uchar lead = byte(at);
    if (lead < 0x80)
        return {lead, 1};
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
    return {0, 0};
}

// Kept as they are in a link target: every printable ASCII character but
// those that end the attribute, start markup, a percent escape, the query
// or the fragment, the backslash, which browsers read as "/" in a file URL,
// and "/" itself, which no file name holds. "&" is kept, written "&amp;";
// the space is kept but at either end, where browsers strip it; ":" is kept
// but where it would end a scheme (SchemeEnd).
constexpr std::string_view encodedPrintable = "\"#%/<>?\\";

constexpr std::array<bool, 256> KeptAsIsTable()
{
    std::array<bool, 256> kept{};
    for (int c = 0x20; c < 0x7F; ++c)
        kept[c] = true;
    for (const char c : encodedPrintable)
        kept[uchar(c)] = false;
    return kept;
}

constexpr bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where a browser would read the start of the name as a URL's scheme, as in
// "mailto:x" or "C:x": the index of the ":" that ends it, or -1.
qsizetype SchemeEnd(QByteArrayView name)
{
    if (name.isEmpty() || !IsAsciiLetter(name[0]))
        return -1;
    for (qsizetype i = 1; i < name.size(); ++i) {
        const char c = name[i];
        if (c == ':')
            return i;
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return -1;
    }
    return -1;
}

} // namespace

QByteArray EncodePageText(QStringView text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; }))
        return text.toLatin1();

    QByteArray bytes;
    {
        PageCursor out(bytes, text.size() * 10); // "&#1114111;" for two UTF-16 units at most
        // toUcs4() joins surrogate pairs and turns a lone surrogate into U+FFFD.
        for (const char32_t character : text.toUcs4())
            PutCharacter(out, character);
    }
    return bytes;
}

void PutLinkText(PageCursor &out, QByteArrayView name)
{
    char *const start = out.position();
    // Qt's decoder, which the lists show names with, drops a byte-order mark
    // at the start; so does the page.
    for (qsizetype at = name.startsWith("\xEF\xBB\xBF") ? 3 : 0; at < name.size();) {
        const auto byte = uchar(name[at]);
        if (byte >= 0x20 && byte < 0x7F) { // most of most names
            PutAscii(out, char(byte));
            ++at;
            continue;
        }
        const auto [character, length] = DecodeUtf8(name, at);
        if (length == 0) {
            // Not UTF-8: Qt's decoder decides which bytes become U+FFFD.
            out.rewindTo(start);
            out.put(EncodePageText(VisibleText(QString::fromUtf8(name)).toHtmlEscaped()));
            return;
        }
        at += length;
        if (NeedsVisibleSign(character))
            PutVisibleSign(out, character);
        else if (character < 0x80)
            PutAscii(out, char(character));
        else
            PutCharacter(out, character);
    }
}

QByteArray LinkText(QByteArrayView name)
{
    QByteArray text;
    {
        PageCursor out(text, LinkTextRoom(name));
        PutLinkText(out, name);
    }
    return text;
}

void PutLinkTarget(PageCursor &out, QByteArrayView name)
{
    static constexpr std::array<bool, 256> kept = KeptAsIsTable();
    static constexpr char hex[] = "0123456789ABCDEF";
    const qsizetype schemeEnd = SchemeEnd(name);

    // Spaces before the first and after the last other byte are encoded.
    const qsizetype first = std::find_if(name.begin(), name.end(), [](char c) { return c != ' '; })
            - name.begin();
    qsizetype end = name.size();
    while (end > first && name[end - 1] == ' ')
        --end;

    for (qsizetype i = 0; i < name.size(); ++i) {
        const auto byte = uchar(name[i]);
        if (byte == '&') {
            out.put("&amp;");
        } else if (kept[byte] && (byte != ' ' || (i >= first && i < end)) && i != schemeEnd) {
            out.put(char(byte));
        } else {
            out.put('%');
            out.put(hex[byte >> 4]);
            out.put(hex[byte & 0x0F]);
        }
    }
}

QByteArray LinkTarget(QByteArrayView name)
{
    QByteArray target;
    {
        PageCursor out(target, LinkTargetRoom(name));
        PutLinkTarget(out, name);
    }
    return target;
}
