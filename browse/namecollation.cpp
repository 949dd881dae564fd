#include "namecollation.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <vector>

void SortForDisplay(QList<QByteArray> &names)
{
    // The C locale has no collation of its own, and Qt's for it heeds no
    // case-insensitivity; its users get the language-neutral order instead.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);

    // One sort key per name: comparing keys is far cheaper than collating
    // the names anew at every comparison.
    struct Entry
    {
        QCollatorSortKey key;
        QByteArray name;
    };
    std::vector<Entry> entries;
    entries.reserve(names.size());
    for (const QByteArray &name : std::as_const(names))
        entries.push_back({collator.sortKey(QString::fromUtf8(name)), name});

    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = std::move(entries[i].name);
}
