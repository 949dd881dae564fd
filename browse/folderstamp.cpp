#include "folderstamp.h"

#include <sys/stat.h>

namespace {

// The coarsest time a file system that reports modification times keeps
// (FAT's two seconds, reached through SMB as well).
constexpr time_t granularitySeconds = 2;

bool operator==(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether `time` lies a whole tick before `reference`: a change after
// `reference` cannot have left it as it is.
bool WellBefore(const timespec &time, const timespec &reference)
{
    return time.tv_sec + granularitySeconds < reference.tv_sec;
}

} // namespace

FolderStamp FolderStamp::Of(int fd)
{
    FolderStamp stamp;
    ::clock_gettime(CLOCK_REALTIME, &stamp.takenAt);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return stamp;
    stamp.modified = status.st_mtim;
    stamp.changed = status.st_ctim;
    stamp.size = status.st_size;
    stamp.links = status.st_nlink;
    stamp.inode = status.st_ino;
    stamp.device = status.st_dev;
    stamp.taken = true;
    return stamp;
}

bool FolderStamp::provesUnchanged(const FolderStamp &now) const
{
    // A file system that keeps no times says 0 for all of them.
    if (!taken || !now.taken || modified.tv_sec == 0)
        return false;
    // An entry made, removed or renamed sets both times alike; the change
    // time alone moves for a change of owner, mode or times, which leaves
    // the entries as they are.
    if (!WellBefore(modified, takenAt))
        return false;
    return now.modified == modified && now.changed == changed && now.size == size
           && now.links == links && now.inode == inode && now.device == device;
}
