/*
 * Looks at the folder's page with a stat first, and reads and parses it only where it is a regular
 * file that `known` does not already describe. Two such snapshots, an earlier and a later one,
 * then go to ChangeBetween(), which uses sameAs() to drop pairs without a difference.
 */
#include "pageondisk.h"

#include "pagename.h"

#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

bool PageOnDisk::sameAs(const PageOnDisk &other) const
{
    if (kind != other.kind)
        return false;
    // Two pages that are not ours count as the same even where their stamps differ.
    return kind != Kind::Ours
           || (contents.headline == other.contents.headline && contents.subline == other.contents.subline
               && contents.names == other.contents.names);
}

PageOnDisk ReadPageOnDisk(int folder, std::stop_token stop, const PageOnDisk *known)
{
    const PageOnDisk none;
    struct stat status {};
    if (::fstatat(folder, pageFileName, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? none : PageOnDisk{PageOnDisk::Kind::NotOurs, {}, {}};
    const PageStamp stamp = StampOf(status);
    if (S_ISDIR(status.st_mode))
        return {PageOnDisk::Kind::Folder, stamp, {}};
    if (!S_ISREG(status.st_mode))
        return {PageOnDisk::Kind::NotOurs, stamp, {}};
    // A `known` without a page has no file's stamp to compare.
    if (known && known->kind != PageOnDisk::Kind::None && known->stamp == stamp)
        return *known;
    // NotOurs until the parse succeeds, so a failed read other than PageLocked ends as that.
    PageOnDisk now{PageOnDisk::Kind::NotOurs, stamp, {}};
    try {
        // Replaces the stamp with that of the opened file, so that it belongs to the bytes read.
        const QByteArray bytes = ReadPageFile(folder, {}, stop, &now.stamp, &status);
        // A stopped read returns no bytes, which would otherwise pass for a page not ours.
        if (stop.stop_requested())
            return known ? *known : none;
        if (std::optional<PageContents> contents = ReadBackIndexPage(bytes)) {
            now.kind = PageOnDisk::Kind::Ours;
            now.contents = std::move(*contents);
        }
    } catch (const Failed &failed) {
        // A page held by another program may be ours all the same.
        if (failed.failure().kind == Failure::Kind::PageLocked)
            throw;
    }
    return now;
}

std::optional<PageChange> ChangeBetween(const PageOnDisk &seen, const PageOnDisk &now)
{
    using Kind = PageOnDisk::Kind;
    if ((seen.kind != Kind::Ours && now.kind != Kind::Ours) || now.kind == Kind::Folder || seen.sameAs(now))
        return std::nullopt;
    PageChange change;
    change.deleted = seen.kind == Kind::Ours && now.kind == Kind::None;
    change.notOursAnyMore = seen.kind == Kind::Ours && now.kind == Kind::NotOurs;
    if (now.kind != Kind::Ours)
        return change;
    const PageContents before = seen.kind == Kind::Ours ? seen.contents : PageContents{};
    change.headline = seen.kind == Kind::Ours && before.headline != now.contents.headline;
    change.subline = seen.kind == Kind::Ours && before.subline != now.contents.subline;
    // As sets, a repeated name counts once: from a, b, c to b, d, one row came and two went.
    const QSet<QByteArray> rowsBefore(before.names.cbegin(), before.names.cend());
    const QSet<QByteArray> rowsNow(now.contents.names.cbegin(), now.contents.names.cend());
    for (const QByteArray &name : rowsNow)
        change.rowsCame += !rowsBefore.contains(name);
    for (const QByteArray &name : rowsBefore)
        change.rowsWent += !rowsNow.contains(name);
    change.reordered = change.rowsCame == 0 && change.rowsWent == 0 && before.names != now.contents.names;
    return change;
}
