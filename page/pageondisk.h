#pragma once

// The page on disk as it was last seen in a folder: no page, somebody
// else's page (or no file a page could be), or a page of ours with what it
// holds; and how its file stood then. A writer holds it against the page
// there now, to tell whether the page was changed since it was seen
// (by a script, another window, another user), and what changed.

#include "pagefile.h"
#include "pagereading.h"
#include "pagechange.h"

#include <optional>
#include <stop_token>

struct PageOnDisk
{
    // No file of that name; a folder of that name, which no Go writes
    // over; anything else but a page of ours (a link, another program's
    // page, a page edited by hand, one that could not be read); a page of
    // ours.
    enum class Kind { None, Folder, NotOurs, Ours };
    Kind kind = Kind::None;
    PageStamp stamp; // where there is a file
    PageContents contents; // where ours

    // The same page, for whoever writes it again: the same kind, and for a
    // page of ours the same texts and rows. The sizes a page shows are not
    // counted: every writer takes them afresh.
    bool sameAs(const PageOnDisk &other) const;
};

// The page in the folder open as `folder` now. Where its file still stands
// as in `known`, it is not read again: `known` is returned. May wait for a
// share: called on a step's thread. Throws Failed (PageLocked) where
// another program holds the page locked for longer than it is waited for;
// returns `known`, or no page, once `stop` is requested.
PageOnDisk ReadPageOnDisk(int folder, std::stop_token stop = {}, const PageOnDisk *known = nullptr);

// What changed from `seen` to `now`, where the page is ours in one of them
// and they are not the same; none otherwise: a page that was never ours is
// nobody's to keep, and a folder of that name is not written over.
std::optional<PageChange> ChangeBetween(const PageOnDisk &seen, const PageOnDisk &now);
