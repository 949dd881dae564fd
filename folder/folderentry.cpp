#include "folderentry.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// As many as the kernel's own walk follows before it gives up (ELOOP).
constexpr int mostLinks = 40;

// A descriptor that closes itself.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }

private:
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
};

// Where a walk ended: the object reached, held as a path descriptor
// (O_PATH: nothing is opened, no device woken, no FIFO blocked), with its
// status; or why none was.
struct Reached
{
    Descriptor fd;
    struct stat status {};
    int error = 0; // errno where nothing was reached
    bool linkNotFollowed = false;

    bool found() const { return fd.isOpen(); }
};

Reached NotReached(int error)
{
    Reached reached;
    reached.error = error;
    return reached;
}

// Walks a path one name at a time, following the links on the way that
// the rule lets it follow.
class LinkWalk
{
public:
    // `from` is not taken: the walk works on a copy.
    Reached walk(int from, QByteArrayView path)
    {
        if (path.isEmpty())
            return NotReached(ENOENT);
        Descriptor current(path.startsWith('/')
                                   ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                   : ::fcntl(from, F_DUPFD_CLOEXEC, 0));
        if (!current.isOpen())
            return NotReached(errno);
        // A trailing slash asks for a folder, as "." after it does.
        QByteArray rest = path.toByteArray();
        if (rest.endsWith('/'))
            rest += '.';
        const QList<QByteArray> names = rest.split('/');
        // The start is not looked at: a share that hangs would hang the
        // walk up from it; a start that is no folder fails the first step.
        Reached reached;
        reached.fd = std::move(current);
        reached.status.st_mode = S_IFDIR;
        for (const QByteArray &name : names) {
            if (name.isEmpty())
                continue; // "a//b", or the root's own slash
            if (!S_ISDIR(reached.status.st_mode))
                return NotReached(ENOTDIR);
            Reached next = step(reached.fd.get(), name);
            if (!next.found())
                return next;
            reached = std::move(next);
        }
        return reached;
    }

private:
    // The entry `name` of the folder `folder`, a link followed where the
    // rule lets it.
    Reached step(int folder, const QByteArray &name)
    {
        Reached entry;
        entry.fd = Descriptor(::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.fd.isOpen() || ::fstat(entry.fd.get(), &entry.status) != 0)
            return NotReached(errno);
        if (!S_ISLNK(entry.status.st_mode))
            return entry;
        if (--m_linksLeft < 0)
            return NotReached(ELOOP);
        // The link just looked at, read through its own descriptor: the
        // target judged is the one that is followed.
        QByteArray target(qMax<qsizetype>(entry.status.st_size, 255) + 1, '\0');
        const ssize_t length = ::readlinkat(entry.fd.get(), "", target.data(), size_t(target.size()));
        if (length < 0)
            return NotReached(errno);
        if (length >= target.size()) // grown since it was looked at
            return NotReached(ENAMETOOLONG);
        target.truncate(length);
        Reached led = walk(folder, target);
        if (!led.found())
            return led;
        if (entry.status.st_uid != m_user && entry.status.st_uid != led.status.st_uid) {
            Reached refused;
            refused.linkNotFollowed = true;
            return refused;
        }
        return led;
    }

    const uid_t m_user = ::geteuid();
    int m_linksLeft = mostLinks;
};

} // namespace

FolderEntry LookAtEntry(int folder, const QByteArray &name)
{
    FolderEntry entry;
    if (name.isEmpty() || name.contains('/') || name.contains('\0'))
        return entry;
    // Most entries are no link: one look tells all, as it did before links
    // were judged; a million of them are not copied on the way.
    struct stat status {};
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return entry;
    entry.link = S_ISLNK(status.st_mode);
    if (entry.link) {
        const Reached led = LinkWalk().walk(folder, name);
        if (led.linkNotFollowed) {
            entry.type = FolderEntry::Type::LinkNotFollowed;
            return entry;
        }
        if (!led.found())
            return entry; // dangling
        status = led.status;
    }
    if (S_ISREG(status.st_mode)) {
        entry.type = FolderEntry::Type::File;
        entry.size = quint64(status.st_size);
    } else {
        entry.type = S_ISDIR(status.st_mode) ? FolderEntry::Type::Folder : FolderEntry::Type::Other;
    }
    return entry;
}

OpenedFolder OpenFolderFrom(int folder, QByteArrayView relative)
{
    OpenedFolder opened;
    if (relative.contains('\0')) {
        opened.error = EINVAL;
        return opened;
    }
    // Most ways have no link on them: one request, as before links were
    // judged, and the walk only where the kernel met a link.
    open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const QByteArray path = relative.toByteArray();
    opened.fd = int(::syscall(SYS_openat2, folder, path.constData(), &how, sizeof how));
    if (opened.fd >= 0 || (errno != ELOOP && errno != ENOSYS)) {
        opened.error = opened.fd < 0 ? errno : 0;
        return opened;
    }
    Reached reached = LinkWalk().walk(folder, relative);
    if (!reached.found()) {
        opened.error = reached.linkNotFollowed ? EPERM : reached.error;
        opened.linkNotFollowed = reached.linkNotFollowed;
        return opened;
    }
    if (!S_ISDIR(reached.status.st_mode)) {
        opened.error = ENOTDIR;
        return opened;
    }
    // Opened for reading from the very folder reached.
    opened.fd = ::openat(reached.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened.fd < 0)
        opened.error = errno;
    return opened;
}
