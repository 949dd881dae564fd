#pragma once

#include <QByteArray>
#include <QList>

#include <string>

struct UCollator;

// The order names are shown in: case-insensitively, in the collation of
// the user's locale, with a run of digits counting as the number it writes
// ("Bild 2" before "Bild 10"), as file managers sort. Names that collate
// alike ("Bild 02" and "bild 2") are ordered by their bytes, so the order
// is always the same. SortForDisplay() sorts a whole list; the rest places
// a few names into a list so sorted, in the very same order.
class NameCollation
{
public:
    NameCollation();
    ~NameCollation();
    NameCollation(const NameCollation &) = delete;
    NameCollation &operator=(const NameCollation &) = delete;

    // Where `name` goes in `sorted`: before the first name that does not
    // come before it.
    qsizetype placeOf(const QList<QByteArray> &sorted, const QByteArray &name) const;
    // The row of `name` in `sorted`, -1 where it is not there.
    qsizetype rowOf(const QList<QByteArray> &sorted, const QByteArray &name) const;
    // The name's sort key: keys compare as bytes as their names collate.
    std::string keyOf(const QByteArray &name) const;
    // Whether name `a`, of key `keyA`, comes before `b`.
    static bool less(const std::string &keyA, const QByteArray &a, const std::string &keyB,
                     const QByteArray &b);

private:
    friend void SortForDisplay(QList<QByteArray> &names);
    void appendKey(const QByteArray &name, std::string &keys) const;

    UCollator *m_collator = nullptr; // none without collation data: by bytes then
};

// Sorts the names in the order NameCollation gives.
void SortForDisplay(QList<QByteArray> &names);
