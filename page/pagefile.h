#pragma once

#include "pagelines.h"
#include "stepcontrol.h"

#include <QByteArray>

#include <stdexcept>

// A page that could not be written. what() is the message for the user,
// UTF-8 encoded.
class PageWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Replaces the file `fileName` in the directory open as `folder` with the
// lines, each followed by CR LF, and nothing else. Every name is taken
// relative to `folder`, never to the working directory: the page lands in
// the folder the step started in, whatever the user opens meanwhile.
//
// The new page is written to a temporary file beside it that nobody else
// can read (and that has no name at all, where the file system allows), is
// synced to disk, takes over the old page's group, ACL, user attributes and
// permission bits (and its owner, for root), and is renamed over the old
// one: a failure, or a kill, at any point leaves the old file whole and no
// temporary file behind. The page of another user, whose owner a new file
// could not keep, is overwritten in place instead, after its new length is
// reserved on the disk: it keeps its owner, group, ACL, links and inode.
// A page that we may not write to is not replaced. A symbolic link of that
// name is replaced itself and its target never touched: in a directory that
// others may write to, anybody may have planted it. The old page's
// attributes are read from the file itself, opened once it was checked to
// be the one that was looked at.
//
// The point of no return is the rename (or, for another user's page, the
// first byte overwritten): before it a cancelled step throws StepCancelled
// and leaves the old page untouched and no temporary file; from it on the
// step is no longer cancelled (see StepControl) and runs to its end.
//
// Throws PageWriteError: "Datei <fileName> kann nicht erstellt werden" when
// the file cannot be created or put in place, "Stream-Write-Fehler" when
// writing or syncing fails.
void SavePageLines(const PageLines &lines, int folder, const QByteArray &fileName,
                   StepControl &control);
// The same, where nobody cancels.
void SavePageLines(const PageLines &lines, int folder, const QByteArray &fileName);
