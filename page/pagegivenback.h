#pragma once

// What a page of ours gives back to be written again, by one rule for the
// window, which takes it back when its folder is opened, and for
// `pomadux --update`: its texts, as the fields hold them, and the files it
// links that are files of its folder now, each once, at its first row, in
// the page's order. A page whose texts a Go would not write as they are
// (see CheckTexts()) gives nothing back: no field could hold them as the
// page does.

#include "pagereading.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct PageGivenBack
{
    QString headline;
    QString subline; // as typed: its line breaks LF
    QList<QByteArray> names; // still files of the folder, once each, in the page's order
    // The page's other rows, once each, in its order: files gone, and
    // links that are not followed (see LookAtEntry()).
    QList<QByteArray> gone;
    QList<QByteArray> notFollowed;
};

// What `page` gives back in a folder whose files are `files` (as the lists
// show them) and whose links not followed are `linksNotFollowed`. A row
// that links the page itself, as none of ours does, is dropped.
std::optional<PageGivenBack> GivenBack(const PageContents &page, const QList<QByteArray> &files,
                                       const QList<QByteArray> &linksNotFollowed = {});
