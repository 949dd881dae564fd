#include "namecollation.h"

#include "concurrentlookups.h"
#include "namedecoding.h"

#include <QLocale>
#include <QScopeGuard>
#include <QString>

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <new>
#include <string_view>
#include <thread>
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

void AppendNameKey(const UCollator *collator, const QByteArray &name, std::string &keys)
{
    thread_local std::vector<UChar> text; // not allocated anew for each name
    NameAsUtf16(name, text);
    AppendSortKey(collator, text, keys);
}

// A name's place in the sort: its key, the key's first eight bytes as one
// number, so that most comparisons end there, and the name's index.
struct SortEntry
{
    uint64_t prefix;
    const char *key;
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

// The order of SortForDisplay(), for the names' entries.
struct EntryOrder
{
    const QList<QByteArray> &names;

    bool operator()(const SortEntry &a, const SortEntry &b) const
    {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const int byKey = std::string_view(a.key, a.keyLength)
                                  .compare(std::string_view(b.key, b.keyLength));
        return byKey != 0 ? byKey < 0 : names.at(a.name) < names.at(b.name);
    }
};

// Keys the names from `first` to `end` into `keys`, which must be empty
// and is not to change afterwards, and sorts their entries into `entries`.
void SortRun(const UCollator *collator, const QList<QByteArray> &names, qsizetype first,
             qsizetype end, std::string &keys, SortEntry *entries)
{
    std::vector<size_t> keyEnds;
    keyEnds.reserve(size_t(end - first));
    for (qsizetype i = first; i < end; ++i) {
        AppendNameKey(collator, names.at(i), keys);
        keyEnds.push_back(keys.size());
    }
    // Only now are the keys where they stay.
    size_t start = 0;
    for (size_t i = 0; i < keyEnds.size(); ++i) {
        const std::string_view key = std::string_view(keys).substr(start, keyEnds[i] - start);
        entries[i] = {KeyPrefix(key), key.data(), uint32_t(key.size()), uint32_t(first + qsizetype(i))};
        start = keyEnds[i];
    }
    std::sort(entries, entries + keyEnds.size(), EntryOrder{names});
}

// Making the keys takes most of a large folder's sort, and each key is made
// of its name alone: a large list is keyed and sorted in runs side by side,
// one per core and each of at least this many names, which are then merged.
constexpr qsizetype fewestNamesPerRun = 16384;

// One run per core, but no more than LookUpConcurrently() starts at once: a
// run left over would wait for a whole other run to end.
qsizetype MostRuns()
{
    return qMin<qsizetype>(qMax(1u, std::thread::hardware_concurrency()), lookupsAtFirst);
}

// The runs that start at `bounds` (each ending where the next starts, the
// last at the last bound), each sorted, merged into one order of the names'
// indices (all that is left to do with them, in a sixth of the room). It is
// cut into as many stretches as there are runs, at entries taken from the
// runs themselves, and each stretch is merged out of all the runs on a
// thread of its own: merged pairwise, the last and longest merge was left
// to one thread.
std::vector<uint32_t> MergeRuns(const std::vector<SortEntry> &entries,
                                const std::vector<qsizetype> &bounds, const EntryOrder &order)
{
    const size_t runs = bounds.size() - 1;
    // The cuts: of evenly spaced entries of every run, every runs-th.
    std::vector<SortEntry> samples;
    for (size_t run = 0; run < runs; ++run) {
        const qsizetype length = bounds[run + 1] - bounds[run];
        for (size_t k = 1; k < runs; ++k)
            samples.push_back(entries[size_t(bounds[run] + length * qsizetype(k) / qsizetype(runs))]);
    }
    std::sort(samples.begin(), samples.end(), order);
    // Where each stretch starts in each run: at the first entry not before
    // its cut, so that entries alike go into one stretch.
    std::vector<std::vector<qsizetype>> starts(runs, std::vector<qsizetype>(runs + 1));
    for (size_t run = 0; run < runs; ++run) {
        starts[run].front() = bounds[run];
        starts[run].back() = bounds[run + 1];
        for (size_t stretch = 1; stretch < runs; ++stretch) {
            const SortEntry &cut = samples[stretch * (runs - 1)];
            starts[run][stretch] = std::lower_bound(entries.begin() + bounds[run],
                                                    entries.begin() + bounds[run + 1], cut, order)
                    - entries.begin();
        }
    }
    // Where each stretch starts in the merged order: after all that is cut
    // off before it.
    std::vector<qsizetype> placed(runs, 0);
    for (size_t stretch = 0; stretch < runs; ++stretch) {
        for (size_t run = 0; run < runs; ++run)
            placed[stretch] += starts[run][stretch] - bounds[run];
    }

    std::vector<uint32_t> merged(entries.size());
    LookUpConcurrently(qsizetype(runs), [&](qsizetype stretch) {
        // Each run's next entry of the stretch and its end, the least first.
        std::vector<std::pair<qsizetype, qsizetype>> heads;
        for (size_t run = 0; run < runs; ++run) {
            if (starts[run][size_t(stretch)] < starts[run][size_t(stretch) + 1])
                heads.emplace_back(starts[run][size_t(stretch)], starts[run][size_t(stretch) + 1]);
        }
        const auto later = [&](const auto &a, const auto &b) {
            return order(entries[size_t(b.first)], entries[size_t(a.first)]);
        };
        std::make_heap(heads.begin(), heads.end(), later);
        uint32_t *out = merged.data() + placed[size_t(stretch)];
        while (!heads.empty()) {
            std::pop_heap(heads.begin(), heads.end(), later);
            auto &head = heads.back();
            *out++ = entries[size_t(head.first++)].name;
            if (head.first == head.second)
                heads.pop_back();
            else
                std::push_heap(heads.begin(), heads.end(), later);
        }
    });
    return merged;
}

// The names' indices in the order of SortForDisplay().
std::vector<uint32_t> SortedOrder(const UCollator *collator, const QList<QByteArray> &names)
{
    const qsizetype runs = std::clamp<qsizetype>(names.size() / fewestNamesPerRun, 1, MostRuns());
    std::vector<std::string> keys(static_cast<size_t>(runs)); // all of them until the merge is done
    std::vector<SortEntry> entries(size_t(names.size()));
    if (runs == 1) {
        SortRun(collator, names, 0, names.size(), keys.front(), entries.data());
        std::vector<uint32_t> order;
        order.reserve(entries.size());
        for (const SortEntry &entry : entries)
            order.push_back(entry.name);
        return order;
    }
    std::vector<qsizetype> bounds;
    for (qsizetype run = 0; run <= runs; ++run)
        bounds.push_back(names.size() * run / runs);
    LookUpConcurrently(runs, [&](qsizetype run) {
        // A collator is not to be used by two threads at once.
        UErrorCode status = U_ZERO_ERROR;
        UCollator *copy = ucol_clone(collator, &status);
        if (U_FAILURE(status)) {
            if (copy)
                ucol_close(copy);
            throw std::bad_alloc();
        }
        const auto closeCopy = qScopeGuard([copy] { ucol_close(copy); });
        SortRun(copy, names, bounds[size_t(run)], bounds[size_t(run) + 1], keys[size_t(run)],
                entries.data() + bounds[size_t(run)]);
    });
    return MergeRuns(entries, bounds, EntryOrder{names});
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
    AppendNameKey(m_collator, name, keys);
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

    const std::vector<uint32_t> order = SortedOrder(collation.m_collator, names);

    // Room for a few more at the end: a list shown takes the names made
    // later (see FileBrowser::refresh()) without moving a million names to
    // a new place. Pages not written to cost no memory.
    QList<QByteArray> sorted;
    sorted.reserve(names.size() + names.size() / 64 + 16);
    sorted.resize(names.size());
    // Each name goes to its place once, so the places are filled side by
    // side too: the names are read all over the list.
    QByteArray *const from = names.data();
    QByteArray *const to = sorted.data();
    const qsizetype parts = std::clamp<qsizetype>(names.size() / fewestNamesPerRun, 1, MostRuns());
    LookUpConcurrently(parts, [&](qsizetype part) {
        for (qsizetype i = names.size() * part / parts; i < names.size() * (part + 1) / parts; ++i)
            to[i] = std::move(from[order[size_t(i)]]);
    });
    names = std::move(sorted);
}
