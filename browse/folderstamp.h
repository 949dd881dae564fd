#pragma once

#include <ctime>
#include <sys/types.h>

// What a folder's own attributes tell of its entries: an entry made,
// removed or renamed changes the folder's modification time. On a network
// share or a FUSE file system, whose changes the kernel does not report,
// this is what tells whether a folder must be read again: one request
// where a reading makes one per entry, or more.
//
// A time is only as fine as its file system keeps it (whole seconds over
// SFTP, two seconds on FAT): a change in the same tick as the one before a
// reading leaves the time as it was. A stamp taken within such a tick of
// its modification is therefore never taken as proof. The server's clock
// is assumed to agree with ours within that tick.
struct FolderStamp
{
    timespec modified{};
    timespec changed{};
    off_t size = 0;
    nlink_t links = 0;
    ino_t inode = 0;
    dev_t device = 0;
    timespec takenAt{}; // our clock, just before the attributes were asked
    bool taken = false;

    // The folder open as `fd` now; not taken where it cannot be looked at.
    static FolderStamp Of(int fd);

    // Whether `now`, taken later of the same folder, proves that no entry
    // changed since this one was taken.
    bool provesUnchanged(const FolderStamp &now) const;
};
