#include "pageencoding.h"

#include "namedecoding.h"
#include "pagecursor.h"
#include "visibletext.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

// A directory of 100,000 files makes 100,000 links: names go from their
// bytes straight to the page's bytes, in one pass, written in place.

namespace {

void PutReference(PageCursor &out, char32_t character)
{
    out.put("&#");
    out.putDecimal(character);
    out.put(';');
}

// A character as page text: its own byte in ASCII (or, in the Latin-1
// form, up to U+00FF), a reference beyond.
void PutCharacter(PageCursor &out, char32_t character, PageForm form)
{
    if (character < 0x80 || (form == PageForm::Latin1 && character <= 0xFF))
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

void PutVisibleSign(PageCursor &out, char32_t character, PageForm form)
{
    const QString sign = VisibleSign(character);
    for (const QChar c : sign) {
        if (c.unicode() < 0x80)
            PutAscii(out, char(c.unicode()));
        else
            PutCharacter(out, c.unicode(), form);
    }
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

QByteArray EncodePageText(QStringView text, PageForm form)
{
    const char16_t ownBytes = form == PageForm::Ascii ? 0x7F : 0xFF;
    if (std::all_of(text.begin(), text.end(), [ownBytes](QChar c) { return c.unicode() <= ownBytes; }))
        return text.toLatin1();

    QByteArray bytes;
    {
        PageCursor out(bytes, text.size() * 10); // "&#1114111;" for two UTF-16 units at most
        // toUcs4() joins surrogate pairs and turns a lone surrogate into U+FFFD.
        for (const char32_t character : text.toUcs4())
            PutCharacter(out, character, form);
    }
    return bytes;
}

void PutLinkText(PageCursor &out, QByteArrayView name, PageForm form)
{
    char32_t previous = 0;
    for (qsizetype at = 0; at < name.size();) {
        const auto byte = uchar(name[at]);
        if (byte >= 0x20 && byte < 0x7F) { // most of most names
            PutAscii(out, char(byte));
            previous = byte;
            ++at;
            continue;
        }
        const NameCharacter next = NextNameCharacter(name, at);
        at += next.length;
        const char32_t before = std::exchange(previous, next.character);
        if (NeedsVisibleSign(next.character, before))
            PutVisibleSign(out, next.character, form);
        else if (next.character < 0x80)
            PutAscii(out, char(next.character));
        else
            PutCharacter(out, next.character, form);
    }
}

QByteArray LinkText(QByteArrayView name, PageForm form)
{
    QByteArray text;
    {
        PageCursor out(text, LinkTextRoom(name));
        PutLinkText(out, name, form);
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
