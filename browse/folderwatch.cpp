#include "folderwatch.h"

#include <QSocketNotifier>

#include <cerrno>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace {

// Past this many names a reading of the folder costs less than looking
// each one up and placing it into the lists; and the names are not kept
// without end while the window waits in the background.
constexpr qsizetype mostNamesKept = 50'000;

// What a folder's entries do that the lists show: one made, removed or
// renamed in or out (a name that becomes a directory is removed and made
// anew); the folder itself moved or deleted, or its own permissions changed.
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO
                                   | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// After these the watch tells nothing more, or not all.
constexpr uint32_t endingEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

FolderWatch::FolderWatch(QObject *parent)
    : QObject(parent)
{
    m_starter.m_state = std::make_shared<Starter::State>();
    state().fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without inotify (too many instances) every folder is read as before.
    if (state().fd < 0)
        return;
    // The queue is emptied as it fills, while the window waits in the
    // background, so that it overflows only where very much changes.
    m_notifier = new QSocketNotifier(state().fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
}

FolderWatch::~FolderWatch()
{
    delete m_notifier;
    const std::lock_guard lock(state().mutex);
    if (state().fd >= 0)
        ::close(state().fd);
    state().fd = -1;
}

bool FolderWatch::SeesAllChangesOf(int fd)
{
    struct statfs fileSystem {};
    if (::fstatfs(fd, &fileSystem) != 0)
        return false;
    // Those that keep their entries here; every other one, and any FUSE
    // file system, may be changed where the kernel does not see it: an
    // overlay's layers are changed beneath it, a ZFS folder by a rollback.
    switch (static_cast<unsigned long>(fileSystem.f_type)) {
    case EXT4_SUPER_MAGIC: // and ext2, ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case NILFS_SUPER_MAGIC:
    case ISOFS_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case 0x3153464a: // JFS
    case 0xca451a4e: // bcachefs
    case 0x7366746e: // NTFS (the kernel's ntfs3)
    case 0x15013346: // UDF
        return true;
    default:
        return false;
    }
}

int FolderWatch::Starter::add(int fd) const
{
    // Through the descriptor: the folder held, wherever its name leads.
    const QByteArray held = "/proc/self/fd/" + QByteArray::number(fd);
    // Locked before the watch starts, so that no event of it is read
    // before it is known. Where the folder is watched already (the one
    // shown, read again), what its watch told stays: a reading cancelled
    // long ago may only now come this far, and a name looked up once more
    // than needed costs less than one missed.
    const std::lock_guard lock(m_state->mutex);
    if (m_state->fd < 0)
        return -1;
    const int watch = ::inotify_add_watch(m_state->fd, held.constData(), watchedEvents);
    if (watch >= 0) {
        m_state->added.insert(watch);
        if (!m_state->changes.contains(watch))
            m_state->changes.insert(watch, Changes{false, {}});
    }
    return watch;
}

void FolderWatch::follow(int watch)
{
    readEvents();
    const std::lock_guard lock(state().mutex);
    for (const int added : std::as_const(state().added)) {
        if (added != watch) {
            ::inotify_rm_watch(state().fd, added);
            state().changes.remove(added);
        }
    }
    state().added.clear();
    if (watch >= 0) {
        state().added.insert(watch);
        if (!state().changes.contains(watch))
            state().changes.insert(watch, Changes{false, {}});
    }
    m_shown = watch;
}

FolderWatch::Changes FolderWatch::take()
{
    if (m_shown < 0)
        return {};
    readEvents();
    const std::lock_guard lock(state().mutex);
    return std::exchange(state().changes[m_shown], Changes{false, {}});
}

void FolderWatch::loseChanges()
{
    const std::lock_guard lock(state().mutex);
    if (m_shown >= 0)
        state().changes[m_shown] = {};
}

void FolderWatch::readEvents()
{
    if (state().fd < 0)
        return;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(state().fd, buffer, sizeof buffer);
        if (length <= 0) {
            if (length < 0 && errno == EINTR)
                continue;
            return; // EAGAIN: all read
        }
        const std::lock_guard lock(state().mutex);
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Some events of some watch were dropped.
                for (const int added : std::as_const(state().added))
                    state().changes[added] = {};
                continue;
            }
            if (!state().added.contains(event->wd))
                continue; // one given up, whose last events came late
            if (!state().changes.contains(event->wd))
                state().changes.insert(event->wd, Changes{false, {}});
            Changes &changes = state().changes[event->wd];
            if (changes.lost)
                continue;
            // The folder's own permissions changed: whether it may still be
            // read only a reading tells. An entry's own leave the lists as
            // they are.
            const bool ownAttributes = (event->mask & IN_ATTRIB) && event->len == 0;
            if ((event->mask & endingEvents) || ownAttributes
                || changes.names.size() >= mostNamesKept) {
                changes = {};
                continue;
            }
            if (event->mask & IN_ATTRIB)
                continue;
            if (event->len > 0)
                changes.names.insert(QByteArray(event->name)); // padded with zeros
        }
    }
}
