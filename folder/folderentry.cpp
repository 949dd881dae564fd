#include "folderentry.h"

#include <QByteArray>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/openat2.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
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

Reached NotFollowed()
{
    Reached refused;
    refused.linkNotFollowed = true;
    return refused;
}

// The person running, asked once: a folder's links are many.
uid_t RunningUser()
{
    static const uid_t user = ::geteuid();
    return user;
}

// A walk takes at most this many steps, however its links multiply them:
// far more names than any real way has, but a planted chain of links full
// of "x/.." (4,096 bytes a link, 40 links) is given up as a loop, not
// followed for seconds by everyone who lists the folder. "." takes none.
constexpr int mostSteps = 1024;

// Walks a path one name at a time, following the links on the way that
// the rule lets it follow. Where it follows a link of another user, every
// folder it passes through on that link's way must be one that user may
// pass through himself (as its owner, or as anybody: a group's right is
// not known here); else his link could tell him what a folder of ours
// holds that he may not list, by where it leads and where not.
//
// Folders a walk starts from are borrowed, and their status is not looked
// at: a share that hangs would hang the walk up from it, and a start that
// is no folder fails the first step.
class LinkWalk
{
public:
    // The entry `name` of the folder open as `folder`.
    Reached entry(int folder, const QByteArray &name) { return step(folder, nullptr, name.constData()); }
    // What `path` leads to from the folder open as `from`.
    Reached walk(int from, QByteArrayView path) { return walkFrom(from, nullptr, path); }

private:
    // `fromStatus`: of the folder `from`, where known.
    Reached walkFrom(int from, const struct stat *fromStatus, QByteArrayView path)
    {
        if (path.isEmpty())
            return NotReached(ENOENT);
        Reached current; // once a step was taken, or from the root
        int at = from;
        const struct stat *atStatus = fromStatus;
        if (path.startsWith('/')) {
            current.fd = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!current.fd.isOpen() || ::fstat(current.fd.get(), &current.status) != 0)
                return NotReached(errno);
            at = current.fd.get();
            atStatus = &current.status;
        }
        // A trailing slash asks for a folder.
        const bool folderAsked = path.endsWith('/');
        for (qsizetype begin = 0; begin < path.size();) {
            qsizetype end = path.indexOf('/', begin);
            if (end < 0)
                end = path.size();
            const QByteArrayView name = path.sliced(begin, end - begin);
            begin = end + 1;
            if (name.isEmpty())
                continue; // "a//b", or the root's own slash
            if (atStatus && !S_ISDIR(atStatus->st_mode))
                return NotReached(ENOTDIR);
            if (name == ".")
                continue; // the folder itself, as it is
            if (--m_stepsLeft < 0)
                return NotReached(ELOOP);
            if (atStatus && !passableForOwners(*atStatus))
                return NotFollowed();
            if (name.size() > NAME_MAX)
                return NotReached(ENAMETOOLONG);
            // A name on the stack, as the system takes it: a million
            // lookups from threads side by side allocate nothing.
            char terminated[NAME_MAX + 1];
            std::copy(name.begin(), name.end(), terminated);
            terminated[name.size()] = '\0';
            Reached next = step(at, atStatus, terminated);
            if (!next.found())
                return next;
            current = std::move(next);
            at = current.fd.get();
            atStatus = &current.status;
        }
        if (!current.found()) // only "." and slashes: the start itself
            current.fd = Descriptor(::fcntl(at, F_DUPFD_CLOEXEC, 0));
        if (!current.found())
            return NotReached(errno);
        if (atStatus == fromStatus && fromStatus)
            current.status = *fromStatus;
        else if (atStatus != &current.status && ::fstat(current.fd.get(), &current.status) != 0)
            return NotReached(errno);
        if (folderAsked && !S_ISDIR(current.status.st_mode))
            return NotReached(ENOTDIR);
        return current;
    }

    // The entry `name` of the folder open as `folder`, a link followed
    // where the rule lets it.
    Reached step(int folder, const struct stat *folderStatus, const char *name)
    {
        Reached entry;
        entry.fd = Descriptor(::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.fd.isOpen() || ::fstat(entry.fd.get(), &entry.status) != 0)
            return NotReached(errno);
        if (!S_ISLNK(entry.status.st_mode))
            return entry;
        return follow(folder, folderStatus, entry);
    }

    Reached follow(int folder, const struct stat *folderStatus, const Reached &link)
    {
        if (--m_linksLeft < 0)
            return NotReached(ELOOP);
        // The link just looked at, read through its own descriptor: the
        // target judged is the one that is followed. No link holds more
        // than a path.
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(link.fd.get(), "", target, sizeof target);
        if (length < 0)
            return NotReached(errno);
        if (length >= ssize_t(sizeof target))
            return NotReached(ENAMETOOLONG);
        target[length] = '\0';
        const QByteArrayView way(target, length);

        const uid_t owner = link.status.st_uid;
        if (owner == m_user && m_owners.isEmpty()) {
            // Our own link, on no other user's way: where no link is on its
            // own way either, the kernel resolves it in one request.
            if (std::optional<Reached> led = withoutLinks(folder, target))
                return std::move(*led);
            return walkFrom(folder, folderStatus, way);
        }
        if (owner != m_user)
            m_owners.append(owner);
        Reached led = walkFrom(folder, folderStatus, way);
        if (owner != m_user)
            m_owners.removeLast();
        if (!led.found())
            return led;
        if (owner != m_user && owner != led.status.st_uid)
            return NotFollowed();
        return led;
    }

    // What `target` from the folder open as `folder` leads to where no link
    // lies on its way; none where one does, which the walk must then judge.
    static std::optional<Reached> withoutLinks(int folder, const char *target)
    {
        open_how how {};
        how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS;
        Reached led;
        led.fd = Descriptor(int(::syscall(SYS_openat2, folder, target, &how, sizeof how)));
        if (!led.fd.isOpen()) {
            if (errno == ELOOP || errno == ENOSYS)
                return std::nullopt;
            return NotReached(errno);
        }
        if (::fstat(led.fd.get(), &led.status) != 0)
            return NotReached(errno);
        if (S_ISLNK(led.status.st_mode))
            return std::nullopt;
        return led;
    }

    // Whether every owner of a link being followed may pass through `folder`.
    bool passableForOwners(const struct stat &folder) const
    {
        return std::all_of(m_owners.begin(), m_owners.end(), [&folder](uid_t owner) {
            return owner == 0 || (folder.st_mode & S_IXOTH)
                    || (folder.st_uid == owner && (folder.st_mode & S_IXUSR));
        });
    }

    const uid_t m_user = RunningUser();
    int m_linksLeft = mostLinks;
    int m_stepsLeft = mostSteps;
    // The other users whose links lead the walk where it is now.
    QVarLengthArray<uid_t, 4> m_owners;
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
        const Reached led = LinkWalk().entry(folder, name);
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
