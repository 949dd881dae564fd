#include "namecollation.h"

#include <QLocale>
#include <QScopeGuard>
#include <QString>

#include <unicode/ucol.h>

#include <algorithm>
#include <numeric>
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

// ICU's sort key of the name, appended to `keys`. Comparing two keys byte by
// byte orders their names as the collator would.
void AppendSortKey(const UCollator *collator, const QByteArray &name, std::string &keys)
{
    const QString text = QString::fromUtf8(name);
    const auto *characters = reinterpret_cast<const UChar *>(text.utf16());
    uint8_t buffer[256];
    int32_t length = ucol_getSortKey(collator, characters, int32_t(text.size()), buffer, sizeof buffer);
    if (length <= int32_t(sizeof buffer)) {
        keys.append(reinterpret_cast<const char *>(buffer), size_t(length));
        return;
    }
    std::vector<uint8_t> large(static_cast<size_t>(length));
    length = ucol_getSortKey(collator, characters, int32_t(text.size()), large.data(), length);
    keys.append(reinterpret_cast<const char *>(large.data()), size_t(length));
}

} // namespace

// This is the collation QCollator uses, case-insensitive: ICU's for the
// user's locale at secondary strength. It goes to ICU directly because its
// sort keys can then lie in one buffer and compare as plain bytes, which
// sorts 100,000 names about twice as fast.
void SortForDisplay(QList<QByteArray> &names)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(CollationLocale().constData(), &status);
    if (U_FAILURE(status)) { // no collation data: order by bytes, still stable
        std::sort(names.begin(), names.end());
        return;
    }
    const auto closeCollator = qScopeGuard([collator] { ucol_close(collator); });
    ucol_setStrength(collator, UCOL_SECONDARY); // case is not a difference

    std::string keys;
    std::vector<size_t> keyStarts;
    keyStarts.reserve(size_t(names.size()) + 1);
    for (const QByteArray &name : std::as_const(names)) {
        keyStarts.push_back(keys.size());
        AppendSortKey(collator, name, keys);
    }
    keyStarts.push_back(keys.size());
    const auto key = [&keys, &keyStarts](size_t i) {
        return std::string_view(keys).substr(keyStarts[i], keyStarts[i + 1] - keyStarts[i]);
    };

    std::vector<size_t> order(size_t(names.size()));
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int byKey = key(a).compare(key(b));
        return byKey != 0 ? byKey < 0 : names.at(qsizetype(a)) < names.at(qsizetype(b));
    });

    QList<QByteArray> sorted;
    sorted.reserve(names.size());
    for (const size_t i : order)
        sorted << names.at(qsizetype(i));
    names = std::move(sorted);
}
