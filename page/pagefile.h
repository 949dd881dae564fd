#pragma once

#include "failure.h"
#include "pagelines.h"
#include "stepcontrol.h"

#include <QByteArray>

#include <optional>
#include <sys/types.h>

// Which file a page is, whatever its name now.
struct PageIdentity
{
    dev_t device = 0;
    ino_t inode = 0;

    friend bool operator==(const PageIdentity &, const PageIdentity &) = default;
};

// How a page's file stands: which file it is, its size and the times of
// its last write and its last change of any kind. A file whose stamp is as
// it was has not been written since, whoever may write it: the change
// time is set by the system at every write and cannot be set back.
struct PageStamp
{
    PageIdentity identity;
    qint64 size = -1;
    qint64 modified = 0; // nanoseconds since the epoch
    qint64 changed = 0;

    friend bool operator==(const PageStamp &, const PageStamp &) = default;
};

PageIdentity IdentityOf(const struct stat &status);
PageStamp StampOf(const struct stat &status);

// Replaces the file `fileName` in the directory open as `folder` with the
// lines, each followed by CR LF, and nothing else. Every name is taken
// relative to `folder`, never to the working directory: the page lands in
// the folder the step started in, whatever the user opens meanwhile.
//
// The page keeps exactly its readers and writers. Where a new file of ours
// can have the old page's owner and group (ours, or we are root), the new
// page is written to a temporary file beside it that nobody else can read
// (and that has no name at all, where the file system allows), is synced,
// takes over the old page's owner, group, ACL (or none), user attributes
// and permission bits, and is renamed over the old one: a failure, or a
// kill, at any point leaves the old file whole. Where it cannot (another
// user's page, a group we are not in, a folder we may not write to, a file
// system that refuses any of it), the page is overwritten in place, as the
// very file that was looked at: it keeps all of that, its links and inode.
// Our own page is so only where nobody can tell: in a folder that takes no
// new file, or where it has no other hard link; with one, it is refused.
// In place, the page ends whole or as it was: its old bytes are read first
// (a page we may not read is refused) and written back when anything fails
// after the first new byte, only those the new page took and never past the
// old length; the file is cut to the new length only once the new bytes
// are synced. One writer at a time (see pagelock.h): a rewrite holds the
// page's exclusive lock, waited for up to lockWait, and one that finds it
// held for longer changes nothing; a rename holds a shared one across the
// rename. A rewrite writes only where the name still leads to the file it
// locked, and starts again with the one there where it does not; a page
// replaced while it was rewritten is a failure. A page that we may not
// write to is not replaced. A symbolic link of that
// name is replaced itself and its target never touched: in a directory that
// others may write to, anybody may have planted it. The old page's
// attributes are read from the file itself, opened once it was checked to
// be the one that was looked at. A brand-new page gets what the folder
// gives a new file.
//
// Temporary files have names of one form (IsTemporaryPageName()); among
// `hiddenNames`, what the reading of the folder saw, those of that form
// that are ours, regular and untouched for a minute are what killed runs
// left, and are removed.
//
// The point of no return is the rename (or, in place, the first byte
// overwritten): before it a cancelled step throws StepCancelled and leaves
// the old page untouched and no temporary file; from it on the step is no
// longer cancelled (see StepControl) and runs to its end.
//
// With a `gate`, the rows' sizes may still be coming in while the page is
// written (see PageLines::writeFile()); all are in before the point of no
// return.
//
// Throws Failed: PageNotCreated where the file cannot be created or put in
// place, PageNotWritten where writing or syncing fails, each with the
// system's error; the old page is then as it was. In place, the failure
// says that the page is unchanged (Failure::InPlace), or, where even the
// old bytes could not be written back, so and where a copy of them was
// kept (or that none can be, under a file size limit smaller than the old
// page); a page refused in place says why (PageOnlyWritable, PageLocked,
// PageHasOtherLinks), and one replaced meanwhile says so
// (PageReplacedMeanwhile).
//
// `madeFrom`: the page the new one was made from, as it was read (see
// ReadPageFile()); where the name leads to another file by then, the page
// was replaced since, and nothing is written (PageReplacedSinceRead).
void SavePageLines(const PageLines &lines, int folder, const QByteArray &fileName,
                   StepControl &control, const QList<QByteArray> &hiddenNames = {},
                   const RowGate *gate = nullptr, std::optional<PageStamp> madeFrom = {});
// The same, where nobody cancels.
void SavePageLines(const PageLines &lines, int folder, const QByteArray &fileName);

// Whether `name` is a temporary file's name for `fileName`: "." and the
// file's name, ".pomadux-" and twelve of 0-9 and a-z.
bool IsTemporaryPageName(QByteArrayView name, QByteArrayView fileName);
