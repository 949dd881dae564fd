#pragma once

#include <QByteArray>
#include <QList>

// Sorts file names as a person reads them: case-insensitively, in the
// collation of the user's locale, with a run of digits counting as the
// number it writes ("Bild 2" before "Bild 10"), as file managers sort.
// Names that collate alike ("Bild 02" and "bild 2") are ordered by their
// bytes, so the order is always the same.
void SortForDisplay(QList<QByteArray> &names);
