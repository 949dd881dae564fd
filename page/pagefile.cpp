#include "pagefile.h"

#include "failure.h"
#include "pagelock.h"

#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

Failure PageFailure(Failure::Kind kind, const QByteArray &fileName, int error = 0)
{
    Failure failure;
    failure.kind = kind;
    failure.path = fileName;
    failure.error = error;
    return failure;
}

[[noreturn]] void ThrowCannotCreate(const QByteArray &fileName, int error)
{
    throw Failed(PageFailure(Failure::Kind::PageNotCreated, fileName, error));
}

[[noreturn]] void ThrowWriteFailed(const QByteArray &fileName, int error)
{
    throw Failed(PageFailure(Failure::Kind::PageNotWritten, fileName, error));
}

// Writes all of `bytes`, at the file's offset, or from `at` on where that
// is given. A write that takes nothing and names no error is taken as an
// input/output error, so that every failure has a reason to tell.
bool WriteAll(int fd, QByteArrayView bytes, std::optional<off_t> at = std::nullopt)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = at ? ::pwrite(fd, data, size_t(left), *at) : ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
        if (at)
            *at += written;
    }
    return true;
}

// A cancel ends the writing between two pieces.
bool WriteLines(int fd, const PageLines &lines, const StepControl &control, const RowGate *gate)
{
    bool cancelled = false;
    const bool written = lines.writeFile(
            [&](QByteArrayView piece) {
                cancelled = control.cancelled();
                return !cancelled && WriteAll(fd, piece);
            },
            gate);
    if (cancelled)
        throw StepCancelled();
    return written;
}

// From here on the step changes what others see, and is no longer cancelled.
void PassPointOfNoReturn(StepControl &control)
{
    if (!control.passPointOfNoReturn())
        throw StepCancelled();
}

// The mark of our temporary files: no editor or user makes such a name.
constexpr QByteArrayView temporaryMark = ".pomadux-";
constexpr int temporaryRandomLength = 12;
constexpr char temporaryAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";

QByteArray TemporaryName(const QByteArray &fileName)
{
    QByteArray name = '.' + fileName + temporaryMark.toByteArray();
    for (int i = 0; i < temporaryRandomLength; ++i)
        name += temporaryAlphabet[QRandomGenerator::system()->bounded(36)];
    return name;
}

// The temporary files that runs of ours left behind when they were killed
// while writing, among the names the folder's reading saw: only names of
// our form, regular files of ours untouched for a minute, so that no run
// still at work loses its file.
void RemoveLeftovers(int folder, const QByteArray &fileName, const QList<QByteArray> &names)
{
    const time_t aMinuteAgo = std::time(nullptr) - 60;
    for (const QByteArray &name : names) {
        if (!IsTemporaryPageName(name, fileName))
            continue;
        struct stat status {};
        if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
            && status.st_mtime < aMinuteAgo)
            ::unlinkat(folder, name.constData(), 0);
    }
}

// The process's umask, read without changing it where /proc tells it.
mode_t CurrentUmask()
{
    if (FILE *status = std::fopen("/proc/self/status", "re")) {
        const auto closeStatus = qScopeGuard([status] { std::fclose(status); });
        char line[256];
        unsigned int mask = 0;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                return mode_t(mask);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The old page as it was looked at: its status, and the ACL and the
// extended attributes a user may set, read from the file itself.
struct OldPage
{
    struct stat status {};
    QList<std::pair<QByteArray, QByteArray>> attributes; // name, value
    // Some could not be read (user attributes of a page we may only
    // write): a new file cannot be given them.
    bool attributesUnread = false;
};

// The ACL and user attributes of the file; `unread` is set where one of
// them is there but cannot be read.
QList<std::pair<QByteArray, QByteArray>> AttributesToKeep(int fd, bool &unread)
{
    QList<std::pair<QByteArray, QByteArray>> kept;
    const ssize_t listed = ::flistxattr(fd, nullptr, 0);
    if (listed <= 0)
        return kept;
    QByteArray names(listed, '\0');
    const ssize_t length = ::flistxattr(fd, names.data(), size_t(names.size()));
    if (length < 0) { // grown meanwhile, or unreadable: what is there is not known
        unread = true;
        return kept;
    }
    for (const QByteArray &name : names.left(length).split('\0')) {
        if (name != "system.posix_acl_access" && !name.startsWith("user."))
            continue;
        const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        QByteArray value(qMax<ssize_t>(size, 0), '\0');
        const ssize_t read = size < 0 ? -1 : ::fgetxattr(fd, name.constData(), value.data(), size_t(size));
        if (read >= 0) {
            value.truncate(read); // it may have shrunk meanwhile
            kept.append({name, value});
        } else if (errno != ENODATA) { // not merely removed meanwhile
            unread = true;
        }
    }
    return kept;
}

// Opens the page that fstatat() showed as `status`, and only that one: a
// page swapped for another file meanwhile is refused. O_NONBLOCK: a FIFO
// put in its place would block the open.
int OpenLookedAt(int folder, const QByteArray &fileName, const struct stat &status, int access)
{
    const int fd = ::openat(folder, fileName.constData(),
                            access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != status.st_dev
        || now.st_ino != status.st_ino) {
        ::close(fd);
        errno = ESTALE;
        return -1;
    }
    return fd;
}

// The page looked at was gone by the time it was opened (removed meanwhile,
// or only a share's cache still had it).
struct PageGone
{
};

OldPage ReadOldPage(int folder, const QByteArray &fileName, const struct stat &status)
{
    int fd = OpenLookedAt(folder, fileName, status, O_RDONLY);
    if (fd < 0 && errno == EACCES) // a page we may write but not read
        fd = OpenLookedAt(folder, fileName, status, O_WRONLY);
    if (fd < 0 && errno == ENOENT)
        throw PageGone();
    if (fd < 0)
        ThrowCannotCreate(fileName, errno);
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    OldPage old{status, {}, false};
    old.attributes = AttributesToKeep(fd, old.attributesUnread);
    return old;
}

// What names the file open as `fd` for linkat().
QByteArray SelfLink(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// A new file for the page in the folder, readable by nobody but us until
// it is put in place. Where the file system can, it has no name at all
// until just before it takes its place, so a run killed almost at any
// moment leaves nothing behind; elsewhere it has a hidden name of its own
// from the start.
class TemporaryFile
{
public:
    TemporaryFile(int folder, const QByteArray &fileName)
        : m_folder(folder)
    {
        m_fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        // It is named through /proc/self/fd; without /proc (a bare chroot,
        // a small container) it could not be, and has a name from the start.
        if (m_fd >= 0 && ::faccessat(AT_FDCWD, SelfLink(m_fd).constData(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
            return;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        // O_EXCL: a name somebody else made, a link included, is never
        // opened; another name is tried instead.
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_name = TemporaryName(fileName);
            m_fd = ::openat(folder, m_name.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            m_name.clear();
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty() && !m_renamed)
            ::unlinkat(m_folder, m_name.constData(), 0);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Gives the file a name of its own, if it has none yet.
    bool name(const QByteArray &fileName)
    {
        if (!m_name.isEmpty())
            return true;
        const QByteArray self = SelfLink(m_fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = TemporaryName(fileName);
            if (::linkat(AT_FDCWD, self.constData(), m_folder, name.constData(), AT_SYMLINK_FOLLOW)
                == 0) {
                m_name = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    // rename() replaces a link of that name itself, never what it points to.
    bool renameTo(const QByteArray &fileName)
    {
        m_renamed = ::renameat(m_folder, m_name.constData(), m_folder, fileName.constData()) == 0;
        return m_renamed;
    }

private:
    int m_folder;
    QByteArray m_name; // empty while the file has none
    int m_fd = -1;
    bool m_renamed = false;
};

// The new file cannot have all the old page had; it is dropped.
struct CannotKeep
{
    // The folder takes no new file at all (we may not write to it): the
    // page can only be rewritten in place. Otherwise a new file was made
    // but cannot take over the old page's owner, group, ACL, attributes
    // or bits.
    bool folderTakesNoFile = false;
};

bool IsInGroup(gid_t group)
{
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    QList<gid_t> groups(qMax(count, 0));
    const int listed = ::getgroups(int(groups.size()), groups.data());
    return listed > 0 && groups.first(listed).contains(group);
}

// Whether a new file of ours can have the old page's owner and group: as
// root, or where the page is ours and its group one of ours.
bool NewFileCanKeep(const struct stat &old)
{
    return ::geteuid() == 0 || (old.st_uid == ::geteuid() && IsInGroup(old.st_gid));
}

// Gives the new page exactly what the old one had: its owner (as root),
// group, ACL (or none, where the folder's default ACL gave the new file
// one), the extended attributes a user may set, and its permission bits.
// Throws CannotKeep where any of it cannot be had.
void TakeOver(int fd, const OldPage &old)
{
    const bool root = ::geteuid() == 0;
    if (old.attributesUnread
        || ::fchown(fd, root ? old.status.st_uid : uid_t(-1), old.status.st_gid) != 0)
        throw CannotKeep();
    bool hadAcl = false;
    for (const auto &[name, value] : old.attributes) {
        hadAcl = hadAcl || name == "system.posix_acl_access";
        if (::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            throw CannotKeep();
    }
    if (!hadAcl && ::fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA
        && errno != ENOTSUP)
        throw CannotKeep();
    // With the set-user-ID, set-group-ID and sticky bits, which the
    // kernel may refuse silently: the check below sees that.
    if (::fchmod(fd, old.status.st_mode & 07777) != 0)
        throw CannotKeep();
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_uid != old.status.st_uid || now.st_gid != old.status.st_gid
        || (now.st_mode & 07777) != (old.status.st_mode & 07777))
        throw CannotKeep();
}

// Gives a brand-new page what the folder gives any new file: the folder's
// default ACL where it has one, as the kernel gives it a file created
// with mode 0666, else 0666 less the umask. The file was made 0600, so
// that nobody could read it before it was complete.
bool GiveNewFilePermissions(int fd, int folder)
{
    const ssize_t size = ::fgetxattr(folder, "system.posix_acl_default", nullptr, 0);
    if (size <= 0)
        return ::fchmod(fd, 0666 & ~CurrentUmask()) == 0;
    QByteArray acl(size, '\0');
    const ssize_t read = ::fgetxattr(folder, "system.posix_acl_default", acl.data(), size_t(size));
    if (read != size) {
        if (read >= 0) // it changed meanwhile
            errno = ERANGE;
        return false;
    }
    // The kernel's format: a 4-byte version, then entries of a 2-byte tag,
    // 2-byte permissions and 4-byte id, little-endian. Mode 0666 takes the
    // execute bit off the owner's, the mask's (or, without a mask, the
    // group's) and the others' entries, as creating the file would.
    constexpr quint16 ownerTag = 0x01, groupTag = 0x04, maskTag = 0x10, otherTag = 0x20;
    constexpr qsizetype header = 4, entrySize = 8;
    if ((acl.size() - header) % entrySize != 0) {
        errno = EINVAL;
        return false;
    }
    const auto tagAt = [&acl](qsizetype at) {
        return quint16(quint8(acl[at]) | quint8(acl[at + 1]) << 8);
    };
    bool hasMask = false;
    for (qsizetype at = header; at < acl.size(); at += entrySize)
        hasMask = hasMask || tagAt(at) == maskTag;
    for (qsizetype at = header; at < acl.size(); at += entrySize) {
        const quint16 tag = tagAt(at);
        if (tag == ownerTag || tag == otherTag || tag == (hasMask ? maskTag : groupTag))
            acl[at + 2] = char(quint8(acl[at + 2]) & 06);
    }
    return ::fsetxattr(fd, "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) == 0;
}

// What one save of the page keeps across its attempts: when its waits for
// other programs' locks end (lockWait after it began, however often it
// starts again), and the page it was made from, where it was made from
// the page read (--update), which must be the page it replaces.
struct SaveBounds
{
    std::chrono::steady_clock::time_point waitsEnd = std::chrono::steady_clock::now() + lockWait;
    std::optional<PageStamp> madeFrom;

    std::chrono::milliseconds waitLeft() const
    {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                waitsEnd - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    }
};

} // namespace

PageIdentity IdentityOf(const struct stat &status)
{
    return {status.st_dev, status.st_ino};
}

PageStamp StampOf(const struct stat &status)
{
    const auto nanoseconds = [](const timespec &time) {
        return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return {IdentityOf(status), qint64(status.st_size), nanoseconds(status.st_mtim),
            nanoseconds(status.st_ctim)};
}

namespace {

// Where the page `status` tells of is no longer the one read as `madeFrom`:
// another file now, or the same one written since.
void ThrowUnlessMadeFrom(const struct stat &status, const PageStamp &madeFrom, const QByteArray &fileName)
{
    const PageStamp now = StampOf(status);
    if (now == madeFrom)
        return;
    throw Failed(PageFailure(now.identity == madeFrom.identity ? Failure::Kind::PageChangedSinceRead
                                                                : Failure::Kind::PageReplacedSinceRead,
                             fileName));
}

// Whether the name leads to the file open as `fd`.
bool NameLeadsTo(int folder, const QByteArray &fileName, int fd)
{
    struct stat named {};
    struct stat open {};
    return ::fstatat(folder, fileName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// The name led elsewhere once the page was locked: another file was put in
// its place meanwhile, which is to be written instead.
struct NameMoved
{
};

// The page under the name now, held by a shared lock while a new file is
// renamed over it (see pagelock.h): a rewrite in place that holds it is
// waited for until the save's waits end, and the page is replaced all the
// same after that, as a rename cannot mix two pages; one that comes later
// finds the name leading elsewhere and starts again there. A page that
// cannot be opened for reading, or is no regular file, is not held. Where
// the new page was made from the page read, it must still be that one.
class HeldForRename
{
public:
    HeldForRename(int folder, const QByteArray &fileName, StepControl &control, const SaveBounds &bounds)
        : m_fd(::openat(folder, fileName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC))
    {
        struct stat status {};
        const bool page = m_fd >= 0 && ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
        if (page && TakePageLock(m_fd, PageLockKind::Shared, control.stopToken(), bounds.waitLeft())
                            == LockTaken::Stopped)
            throw StepCancelled();
        // Looked at again under the lock: a rewrite in place it waited for
        // has changed the page.
        if (bounds.madeFrom && (!page || ::fstat(m_fd, &status) != 0 || !NameLeadsTo(folder, fileName, m_fd)))
            throw Failed(PageFailure(Failure::Kind::PageReplacedSinceRead, fileName));
        if (bounds.madeFrom)
            ThrowUnlessMadeFrom(status, *bounds.madeFrom, fileName);
    }
    ~HeldForRename()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldForRename(const HeldForRename &) = delete;
    HeldForRename &operator=(const HeldForRename &) = delete;

private:
    int m_fd;
};

// Written to a temporary file, synced, given its final owner and mode and
// renamed over the old page: the old page stays whole whatever happens.
// Throws CannotKeep where an old page's people cannot be kept so, or the
// folder takes no new file.
void ReplacePage(const PageLines &lines, int folder, const QByteArray &fileName,
                 const OldPage *old, StepControl &control, const RowGate *gate, const SaveBounds &bounds)
{
    TemporaryFile file(folder, fileName);
    if (!file.isOpen()) {
        // Only a folder that refuses us takes no new file for good; one
        // that is full now is no reason to touch a page's other names.
        if (old)
            throw CannotKeep{errno == EACCES || errno == EPERM || errno == EROFS};
        ThrowCannotCreate(fileName, errno);
    }
    // Synced before the rename: a disk that fills up late must not leave an
    // empty page in place of the old one.
    if (!WriteLines(file.fd(), lines, control, gate) || ::fsync(file.fd()) != 0)
        ThrowWriteFailed(fileName, errno);
    ThrowIfCancelled(control);
    if (old)
        TakeOver(file.fd(), *old);
    else if (!GiveNewFilePermissions(file.fd(), folder))
        ThrowCannotCreate(fileName, errno);
    // Held before the new file has a name: stopped while it waits, the
    // step leaves nothing behind.
    const HeldForRename held(folder, fileName, control, bounds);
    if (!file.name(fileName))
        ThrowCannotCreate(fileName, errno);
    PassPointOfNoReturn(control);
    if (!file.renameTo(fileName))
        ThrowCannotCreate(fileName, errno);
}

// The failures of an in-place rewrite say what became of the old page.
[[noreturn]] void ThrowUnchanged(Failure::Kind kind, const QByteArray &fileName, int error = 0)
{
    Failure failure = PageFailure(kind, fileName, error);
    failure.inPlace = Failure::InPlace::Unchanged;
    throw Failed(failure);
}

[[noreturn]] void ThrowCannotCreateUnchanged(const QByteArray &fileName, int error)
{
    ThrowUnchanged(Failure::Kind::PageNotCreated, fileName, error);
}

[[noreturn]] void ThrowWriteFailedUnchanged(const QByteArray &fileName, int error)
{
    ThrowUnchanged(Failure::Kind::PageNotWritten, fileName, error);
}

// The whole file from its start, however long it has grown since it was
// looked at.
bool ReadAll(int fd, QByteArray &bytes)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    bytes.resize(qMax<qint64>(status.st_size, 0) + 1);
    for (qsizetype done = 0;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t read = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return false;
        if (read == 0) {
            bytes.truncate(done);
            return true;
        }
        done += read;
    }
}

// Where overwriting a block needs a new one (copy-on-write), so that a
// reservation made before promises nothing: Btrfs, bcachefs, ZFS.
bool IsCopyOnWrite(int fd)
{
    constexpr long btrfs = 0x9123683E, bcachefs = 0xca451a4e, zfs = 0x2fc12fc1;
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0)
        return false;
    const long type = long(system.f_type);
    return type == btrfs || type == bcachefs || type == zfs;
}

// Puts the old bytes back where writing the new ones failed, and syncs
// them: only the first `overwritten`, which the new page took, and never
// beyond the old length, so that whatever let the new page go no further
// (a file size limit, a disk full) cannot stop the old one coming back:
// the old bytes past where the new page got were never touched. A new end
// past the old length goes first, which frees room and needs none. Where
// every write takes new blocks (copy-on-write), those the new bytes took
// are let go of first, a hole punched over them: the file is not cut,
// which would take the old page's untouched rest with it.
enum class Restored { Yes, NotSynced, No };

Restored RestoreOldBytes(int fd, const QByteArray &bytes, qsizetype overwritten, bool copyOnWrite)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return Restored::No;
    if (now.st_size > bytes.size() && ::ftruncate(fd, bytes.size()) != 0)
        return Restored::No;
    if (copyOnWrite && overwritten > 0)
        ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, overwritten); // room, where it gives any
    if (!WriteAll(fd, QByteArrayView(bytes).first(overwritten), 0))
        return Restored::No;
    return ::fsync(fd) == 0 ? Restored::Yes : Restored::NotSynced;
}

// A copy of the old page that could not be put back, where the user finds
// it and nobody else may read it: the user's cache, else /tmp. Returns its
// path, or an empty one where none could be written.
QByteArray KeepCopy(const QByteArray &bytes, const QByteArray &fileName)
{
    QList<QByteArray> folders;
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const QByteArray home = qgetenv("HOME");
    if (cache.startsWith('/'))
        folders << cache + "/pomadux";
    else if (home.startsWith('/'))
        folders << home + "/.cache/pomadux";
    for (const QByteArray &folder : std::as_const(folders)) {
        // A fresh home may have no cache folder yet.
        ::mkdir(folder.left(folder.lastIndexOf('/')).constData(), 0700);
        ::mkdir(folder.constData(), 0700);
    }
    folders << "/tmp";
    for (const QByteArray &folder : std::as_const(folders)) {
        QByteArray path = folder + (folder == "/tmp" ? "/pomadux-" : "/") + fileName + ".alt-XXXXXX";
        const int fd = ::mkostemp(path.data(), O_CLOEXEC); // 0600
        if (fd < 0)
            continue;
        const bool kept = WriteAll(fd, bytes) && ::fsync(fd) == 0;
        ::close(fd);
        if (kept)
            return path;
        ::unlink(path.constData());
    }
    return {};
}

// Whether a file of `size` bytes is more than the process may write
// (ulimit -f): no copy could be written anywhere then.
bool BeyondFileSizeLimit(qsizetype size)
{
    rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            && rlim_t(size) > limit.rlim_cur;
}

// The rare end: the new page failed halfway and the old one could not be
// put back either (or put back but not synced). Said plainly, with where
// the old page is now.
[[noreturn]] void ThrowNotRestored(const QByteArray &fileName, int writeError, int restoreError,
                                   const QByteArray &oldBytes, Failure::InPlace how)
{
    Failure failure = PageFailure(Failure::Kind::PageNotWritten, fileName, writeError);
    failure.inPlace = how;
    failure.restoreError = restoreError;
    failure.copyBeyondLimit = BeyondFileSizeLimit(oldBytes.size());
    if (!failure.copyBeyondLimit)
        failure.keptCopy = KeepCopy(oldBytes, fileName);
    throw Failed(failure);
}

// Overwritten in place, as the very file that was looked at: the page of
// another user, whose owner a new file cannot keep, or one whose group or
// folder a new file cannot have. It keeps owner, group, ACL, attributes,
// links and inode. It ends whole or not at all: its old bytes are read
// before the first new one is written, and written back when anything
// after that fails. A page we may not read cannot be kept so, and is not
// rewritten. Its new length is reserved first, so that a full disk fails
// before anything changed; but the reservation promises nothing where
// overwriting takes new blocks, and no reservation keeps a disk from
// failing: the copy does. `onlyWithoutOtherLinks`: where the page has
// other hard links, it is refused, since they would see the new page.
//
// It holds the page's exclusive lock (see pagelock.h), waited for up to
// lockWait, and writes only where the name still leads to the file it
// locked (else it throws NameMoved); once done it looks again, and a page
// replaced meanwhile is a failure: what it wrote is in no page now.
void RewritePage(const PageLines &lines, int folder, const QByteArray &fileName,
                 const struct stat &old, bool onlyWithoutOtherLinks, StepControl &control,
                 const RowGate *gate, const SaveBounds &bounds)
{
    const int fd = OpenLookedAt(folder, fileName, old, O_RDWR);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES) {
            const int writable = OpenLookedAt(folder, fileName, old, O_WRONLY);
            if (writable >= 0) {
                ::close(writable);
                ThrowUnchanged(Failure::Kind::PageOnlyWritable, fileName);
            }
        }
        if (error == ESTALE)
            throw NameMoved();
        ThrowCannotCreateUnchanged(fileName, error);
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    switch (TakePageLock(fd, PageLockKind::Exclusive, control.stopToken(), bounds.waitLeft())) {
    case LockTaken::Yes:
        break;
    case LockTaken::HeldByOthers:
        throw Failed(PageFailure(Failure::Kind::PageLocked, fileName));
    case LockTaken::Stopped:
        throw StepCancelled();
    case LockTaken::Failed:
        ThrowCannotCreateUnchanged(fileName, errno);
    }
    if (!NameLeadsTo(folder, fileName, fd))
        throw NameMoved();
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        ThrowCannotCreateUnchanged(fileName, errno);
    if (onlyWithoutOtherLinks && now.st_nlink > 1)
        ThrowUnchanged(Failure::Kind::PageHasOtherLinks, fileName);

    // Its length: every size is known then.
    qint64 length = 0;
    lines.writeFile(
            [&length](QByteArrayView piece) {
                length += piece.size();
                return true;
            },
            gate);
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0 && errno != EOPNOTSUPP)
        ThrowWriteFailedUnchanged(fileName, errno);
    // Where the page does not become that long after all, the room
    // reserved past its end is given back (its owner pays for it).
    auto giveBackRoom = qScopeGuard([fd, length, size = now.st_size] {
        struct stat after {};
        if (length > size && ::fstat(fd, &after) == 0 && after.st_size < length)
            ::ftruncate(fd, after.st_size);
    });
    QByteArray oldBytes;
    if (!ReadAll(fd, oldBytes))
        ThrowCannotCreateUnchanged(fileName, errno);
    const bool copyOnWrite = IsCopyOnWrite(fd);
    PassPointOfNoReturn(control);
    // Cut to the new length only once the new bytes are synced: until then
    // the old page's rest is there to fall back on.
    int error = 0;
    bool cut = false; // the old page's end is gone too
    if (!WriteLines(fd, lines, control, nullptr) || ::fsync(fd) != 0)
        error = errno;
    else if (length < qint64(oldBytes.size()) && ::ftruncate(fd, length) != 0)
        error = errno;
    else if ((cut = length < qint64(oldBytes.size())) && ::fsync(fd) != 0)
        error = errno;
    if (error == 0) {
        giveBackRoom.dismiss();
        if (!NameLeadsTo(folder, fileName, fd))
            throw Failed(PageFailure(Failure::Kind::PageReplacedMeanwhile, fileName));
        return;
    }
    // Cut, and then not synced: the new page stands whole. Where the old
    // one is larger than a file may grow here, it could not come back;
    // the new one stays, and the failure says so.
    if (cut && BeyondFileSizeLimit(oldBytes.size())) {
        Failure failure = PageFailure(Failure::Kind::PageNotWritten, fileName, error);
        failure.inPlace = Failure::InPlace::NewNotSynced;
        throw Failed(failure);
    }
    // The new page got as far as the file's offset.
    const off_t reached = ::lseek(fd, 0, SEEK_CUR);
    const qsizetype overwritten = cut || reached < 0 ? oldBytes.size()
                                                     : qMin<qsizetype>(reached, oldBytes.size());
    switch (RestoreOldBytes(fd, oldBytes, overwritten, copyOnWrite)) {
    case Restored::Yes:
        ThrowWriteFailedUnchanged(fileName, error);
    case Restored::NotSynced:
        ThrowNotRestored(fileName, error, errno, oldBytes, Failure::InPlace::RestoredNotSynced);
    case Restored::No:
        ThrowNotRestored(fileName, error, errno, oldBytes, Failure::InPlace::Incomplete);
    }
}

} // namespace

bool IsTemporaryPageName(QByteArrayView name, QByteArrayView fileName)
{
    const qsizetype prefixLength = 1 + fileName.size() + temporaryMark.size();
    if (name.size() != prefixLength + temporaryRandomLength || !name.startsWith('.')
        || !name.sliced(1).startsWith(fileName)
        || !name.sliced(1 + fileName.size()).startsWith(temporaryMark))
        return false;
    const QByteArrayView random = name.sliced(prefixLength);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

namespace {

// The page put over whatever has the name now.
void SaveOver(const PageLines &lines, int folder, const QByteArray &fileName, StepControl &control,
              const RowGate *gate, const SaveBounds &bounds)
{
    // Only a regular file counts as the old page: a link's target is none of
    // our business. A page its owner made read-only stays as it is.
    struct stat status {};
    bool replacesPage = ::fstatat(folder, fileName.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode);
    if (replacesPage
        && ::faccessat(folder, fileName.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone meanwhile, or only in a share's cache: there is none.
        if (errno != ENOENT)
            ThrowCannotCreate(fileName, errno);
        replacesPage = false;
    }
    const auto asNewPage = [&] {
        if (bounds.madeFrom)
            throw Failed(PageFailure(Failure::Kind::PageReplacedSinceRead, fileName));
        ReplacePage(lines, folder, fileName, nullptr, control, gate, bounds);
    };
    if (bounds.madeFrom && replacesPage)
        ThrowUnlessMadeFrom(status, *bounds.madeFrom, fileName);
    ThrowIfCancelled(control);

    if (!replacesPage) {
        asNewPage();
        return;
    }
    // Our own page that a new file cannot stand in for is rewritten in
    // place as well, where nobody can tell: in a folder that takes no new
    // file, whose page keeps its links as another user's does; or where
    // the page has no other name. A second name would see the new page,
    // where a new file leaves it the old one.
    bool onlyWithoutOtherLinks = false;
    if (NewFileCanKeep(status)) {
        try {
            const OldPage old = ReadOldPage(folder, fileName, status);
            ReplacePage(lines, folder, fileName, &old, control, gate, bounds);
            return;
        } catch (const CannotKeep &cannot) {
            onlyWithoutOtherLinks = !cannot.folderTakesNoFile;
        } catch (const PageGone &) {
            asNewPage();
            return;
        }
    }
    RewritePage(lines, folder, fileName, status, onlyWithoutOtherLinks, control, gate, bounds);
}

} // namespace

void SavePageLines(const PageLines &lines, int folder, const QByteArray &fileName,
                   StepControl &control, const QList<QByteArray> &hiddenNames,
                   const RowGate *gate, std::optional<PageStamp> madeFrom)
{
    RemoveLeftovers(folder, fileName, hiddenNames);
    SaveBounds bounds;
    bounds.madeFrom = madeFrom;
    // A page replaced while a rewrite waited for its lock is written
    // afresh, as what it is now, within the same bound of waiting; a name
    // that keeps changing is given up.
    constexpr int attempts = 5;
    for (int attempt = 1;; ++attempt) {
        try {
            SaveOver(lines, folder, fileName, control, gate, bounds);
            return;
        } catch (const NameMoved &) {
            if (attempt == attempts)
                throw Failed(PageFailure(Failure::Kind::PageKeptReplaced, fileName));
        }
    }
}

void SavePageLines(const PageLines &lines, int folder, const QByteArray &fileName)
{
    StepControl control;
    SavePageLines(lines, folder, fileName, control);
}
