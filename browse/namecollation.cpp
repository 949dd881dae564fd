#include "namecollation.h"

#include "namedecoding.h"

#include <QLocale>
#include <QString>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// The C locale has no collation of its own; its users get the
// language-neutral order instead.
QByteArray CollationLocale()
{
    const QLocale locale = QLocale::system();
    return locale.language() == QLocale::C ? QByteArray("en") : locale.name().toLatin1();
}

// The name as UTF-16 in `text`, read as the lists show it.
void NameAsUtf16(const QByteArray &name, std::vector<UChar> &text)
{
    text.resize(size_t(name.size()) + 1);
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
    if (ascii) {
        std::copy(name.begin(), name.end(), text.begin());
        text.resize(size_t(name.size()));
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(text.data(), int32_t(text.size()), &length, name.constData(), int32_t(name.size()),
                  &status);
    if (U_SUCCESS(status)) {
        text.resize(size_t(length));
        return;
    }
    // Not all UTF-8: the other bytes as the ISO-8859-1 characters they are.
    const QString decoded = DecodeName(name);
    text.assign(decoded.utf16(), decoded.utf16() + decoded.size());
}

// ICU's sort key of the text, appended to `keys`. Comparing two keys byte
// by byte orders their texts as the collator would.
void AppendSortKey(const UCollator *collator, const std::vector<UChar> &text, std::string &keys)
{
    const size_t start = keys.size();
    keys.resize(start + 256);
    int32_t length = ucol_getSortKey(collator, text.data(), int32_t(text.size()),
                                     reinterpret_cast<uint8_t *>(keys.data() + start), 256);
    if (length > 256) {
        keys.resize(start + size_t(length));
        length = ucol_getSortKey(collator, text.data(), int32_t(text.size()),
                                 reinterpret_cast<uint8_t *>(keys.data() + start), length);
    }
    keys.resize(start + size_t(length));
}

// A name's place in the sort: its key, the key's first eight bytes as one
// number, so that most comparisons end there, and the name's index.
struct SortEntry
{
    uint64_t prefix;
    size_t keyStart;
    uint32_t keyLength;
    uint32_t name;
};

uint64_t KeyPrefix(std::string_view key)
{
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < key.size() ? uchar(key[i]) : 0);
    return prefix;
}

} // namespace

// This is the collation QCollator uses, case-insensitive and in numeric
// mode: ICU's for the user's locale at secondary strength, numbers by value.
// It goes to ICU directly because its sort keys can then lie in one buffer
// and compare as plain bytes, which sorts a large directory several times
// as fast.
NameCollation::NameCollation()
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(CollationLocale().constData(), &status);
    if (U_FAILURE(status)) { // no collation data: order by bytes, still stable
        if (m_collator)
            ucol_close(m_collator);
        m_collator = nullptr;
        return;
    }
    ucol_setStrength(m_collator, UCOL_SECONDARY); // case is not a difference
    // Digits count by their value, as in file managers: "Bild 2" before
    // "Bild 10", "v1.9" before "v1.10".
    ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
}

NameCollation::~NameCollation()
{
    if (m_collator)
        ucol_close(m_collator);
}

void NameCollation::appendKey(const QByteArray &name, std::string &keys) const
{
    thread_local std::vector<UChar> text; // not allocated anew for each name
    NameAsUtf16(name, text);
    AppendSortKey(m_collator, text, keys);
}

std::string NameCollation::keyOf(const QByteArray &name) const
{
    std::string key;
    if (m_collator)
        appendKey(name, key);
    return key;
}

// The order of SortForDisplay(): by key, then by bytes.
bool NameCollation::less(const std::string &keyA, const QByteArray &a, const std::string &keyB,
                         const QByteArray &b)
{
    const int byKey = keyA.compare(keyB);
    return byKey != 0 ? byKey < 0 : a < b;
}

qsizetype NameCollation::placeOf(const QList<QByteArray> &sorted, const QByteArray &name) const
{
    const std::string key = keyOf(name);
    qsizetype low = 0;
    qsizetype high = sorted.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        const QByteArray &there = sorted.at(middle);
        if (less(keyOf(there), there, key, name))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

qsizetype NameCollation::rowOf(const QList<QByteArray> &sorted, const QByteArray &name) const
{
    const qsizetype place = placeOf(sorted, name);
    return place < sorted.size() && sorted.at(place) == name ? place : -1;
}

void SortForDisplay(QList<QByteArray> &names)
{
    const NameCollation collation;
    if (!collation.m_collator) {
        std::sort(names.begin(), names.end());
        return;
    }

    std::string keys;
    std::vector<SortEntry> entries;
    entries.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const size_t start = keys.size();
        collation.appendKey(names.at(i), keys);
        entries.push_back({KeyPrefix(std::string_view(keys).substr(start)), start,
                           uint32_t(keys.size() - start), uint32_t(i)});
    }

    const std::string_view allKeys(keys);
    std::sort(entries.begin(), entries.end(), [&](const SortEntry &a, const SortEntry &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const int byKey = allKeys.substr(a.keyStart, a.keyLength)
                                  .compare(allKeys.substr(b.keyStart, b.keyLength));
        return byKey != 0 ? byKey < 0 : names.at(a.name) < names.at(b.name);
    });

    // Room for a few more at the end: a list shown takes the names made
    // later (see FileBrowser::refresh()) without moving a million names to
    // a new place. Pages not written to cost no memory.
    QList<QByteArray> sorted;
    sorted.reserve(names.size() + names.size() / 64 + 16);
    for (const SortEntry &entry : entries)
        sorted.append(std::move(names[entry.name]));
    names = std::move(sorted);
}
