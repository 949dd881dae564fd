#pragma once

#include <QByteArray>
#include <QList>

// Sorts file names as a person reads them: case-insensitively, in the
// collation of the user's locale. Names that collate alike are ordered by
// their bytes, so the order is always the same.
void SortForDisplay(QList<QByteArray> &names);
