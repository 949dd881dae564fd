#pragma once

#include <QtGlobal>

// What changed in a folder's page of ours since the person saw it.
struct PageChange
{
    bool notOursAnyMore = false; // edited by hand, or another program's
    bool deleted = false;
    bool headline = false;
    bool subline = false;
    qsizetype rowsCame = 0;
    qsizetype rowsWent = 0;
    bool reordered = false; // the same rows, in another order

    friend bool operator==(const PageChange &, const PageChange &) = default;
};
