#include "pageencoding.h"

#include "visibletext.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <string_view>

// Most headlines and file names need no encoding at all; the checks below
// let them through without building a new string, which matters in a
// directory of 100,000 files.

QByteArray EncodePageText(QStringView text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; }))
        return text.toLatin1();

    QByteArray bytes;
    bytes.reserve(text.size() + 16);
    // toUcs4() joins surrogate pairs and turns a lone surrogate into U+FFFD.
    for (const char32_t character : text.toUcs4()) {
        if (character <= 0xFF) {
            bytes.append(char(character));
        } else {
            bytes.append("&#");
            bytes.append(QByteArray::number(quint32(character)));
            bytes.append(';');
        }
    }
    return bytes;
}

QByteArray LinkText(const QByteArray &name)
{
    const bool unchanged = std::all_of(name.begin(), name.end(), [](char c) {
        return c >= ' ' && c <= '~' && c != '&' && c != '<' && c != '>' && c != '"';
    });
    if (unchanged)
        return name;
    return EncodePageText(VisibleText(QString::fromUtf8(name)).toHtmlEscaped());
}

// Browsers strip spaces at either end of an href; only "%20" keeps them.
static QByteArray EncodeOuterSpaces(const QByteArray &target)
{
    qsizetype first = 0;
    while (first < target.size() && target.at(first) == ' ')
        ++first;
    qsizetype end = target.size();
    while (end > first && target.at(end - 1) == ' ')
        --end;
    if (first == 0 && end == target.size())
        return target;

    const QByteArray space = "%20";
    return space.repeated(first) + target.mid(first, end - first)
            + space.repeated(target.size() - end);
}

// Kept as they are in a link target, besides letters, digits and "-._~",
// which percent-encoding always keeps. "&" is kept too, written "&amp;".
constexpr std::string_view keptPunctuation = " !$'()*+,;=@";

static constexpr std::array<bool, 256> KeptAsIsTable()
{
    std::array<bool, 256> kept{};
    for (int c = 0; c < 256; ++c)
        kept[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '-' || c == '.' || c == '_' || c == '~';
    for (const char c : keptPunctuation)
        kept[uchar(c)] = true;
    return kept;
}

static bool KeptAsIs(char c)
{
    static constexpr std::array<bool, 256> table = KeptAsIsTable();
    return table[uchar(c)];
}

QByteArray LinkTarget(const QByteArray &name)
{
    if (std::all_of(name.begin(), name.end(), KeptAsIs) && !name.startsWith(' ')
        && !name.endsWith(' '))
        return name;
    const QByteArray kept = QByteArray(keptPunctuation.data(), keptPunctuation.size()) + '&';
    return EncodeOuterSpaces(name.toPercentEncoding(kept)).replace('&', "&amp;");
}
