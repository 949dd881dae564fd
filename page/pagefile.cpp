#include "pagefile.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowCannotCreate(const QByteArray &fileName)
{
    throw PageWriteError(QStringLiteral("Datei %1 kann nicht erstellt werden")
                                 .arg(QString::fromUtf8(fileName))
                                 .toStdString());
}

[[noreturn]] void ThrowWriteFailed()
{
    throw PageWriteError("Stream-Write-Fehler");
}

bool WriteAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// A cancel ends the writing between two pieces.
bool WriteLines(int fd, const PageLines &lines, const StepControl &control)
{
    bool cancelled = false;
    const bool written = lines.writeFile([&](QByteArrayView piece) {
        cancelled = control.cancelled();
        return !cancelled && WriteAll(fd, piece);
    });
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

QByteArray TemporaryName(const QByteArray &fileName)
{
    return '.' + fileName + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// Whether `name` is one of our temporary names for `fileName`.
bool IsTemporaryName(QByteArrayView name, const QByteArray &fileName)
{
    const QByteArray prefix = '.' + fileName + '.';
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return false;
    for (const char c : name.sliced(prefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// The temporary files that runs of ours left behind when they were killed
// while writing: ours, of our name, regular and untouched for a minute, so
// that no run still at work loses its file.
void RemoveLeftovers(int folder, const QByteArray &fileName)
{
    const int streamFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *directory = streamFd >= 0 ? ::fdopendir(streamFd) : nullptr;
    if (!directory) {
        if (streamFd >= 0)
            ::close(streamFd);
        return;
    }
    const auto closeDirectory = qScopeGuard([directory] { ::closedir(directory); });
    const time_t aMinuteAgo = std::time(nullptr) - 60;
    while (const dirent *entry = ::readdir(directory)) {
        if (!IsTemporaryName(entry->d_name, fileName))
            continue;
        struct stat status {};
        if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()
            && status.st_mtime < aMinuteAgo)
            ::unlinkat(folder, entry->d_name, 0);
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
};

QList<std::pair<QByteArray, QByteArray>> AttributesToKeep(int fd)
{
    QList<std::pair<QByteArray, QByteArray>> kept;
    const ssize_t listed = ::flistxattr(fd, nullptr, 0);
    if (listed <= 0)
        return kept;
    QByteArray names(listed, '\0');
    const ssize_t length = ::flistxattr(fd, names.data(), size_t(names.size()));
    for (const QByteArray &name : names.left(qMax<ssize_t>(length, 0)).split('\0')) {
        if (name != "system.posix_acl_access" && !name.startsWith("user."))
            continue;
        const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
        if (size < 0)
            continue;
        QByteArray value(size, '\0');
        if (::fgetxattr(fd, name.constData(), value.data(), size_t(size)) == size)
            kept.append({name, value});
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

OldPage ReadOldPage(int folder, const QByteArray &fileName, const struct stat &status)
{
    int fd = OpenLookedAt(folder, fileName, status, O_RDONLY);
    if (fd < 0 && errno == EACCES) // a page we may write but not read
        fd = OpenLookedAt(folder, fileName, status, O_WRONLY);
    if (fd < 0)
        ThrowCannotCreate(fileName);
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    return {status, AttributesToKeep(fd)};
}

// A new file for the page in the folder, readable by nobody but us until
// it is put in place. Where the file system can, it has no name at all
// until then, so a run killed at any moment leaves nothing behind;
// elsewhere it has a hidden name of its own from the start, and the
// leftovers of killed runs are removed first.
class TemporaryFile
{
public:
    TemporaryFile(int folder, const QByteArray &fileName)
        : m_folder(folder)
    {
        m_fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            return;
        RemoveLeftovers(folder, fileName);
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
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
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

// Gives the new page what the old one had, as far as we may: its group
// (where we belong to it), its owner (as root), its ACL and the extended
// attributes a user may set, and its permission bits. Failures to keep the
// group, owner or attributes are taken as the file system's or the
// system's answer; only the permission bits must be set.
bool TakeOver(int fd, const OldPage &old)
{
    const bool root = ::geteuid() == 0;
    if (::fchown(fd, root ? old.status.st_uid : uid_t(-1), old.status.st_gid) != 0 && root)
        ::fchown(fd, old.status.st_uid, gid_t(-1));
    for (const auto &[name, value] : old.attributes)
        ::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0);
    return ::fchmod(fd, old.status.st_mode & 0777) == 0;
}

// Written to a temporary file, synced, given its final owner and mode and
// renamed over the old page: the old page stays whole whatever happens.
void ReplacePage(const PageLines &lines, int folder, const QByteArray &fileName,
                 const OldPage *old, StepControl &control)
{
    TemporaryFile file(folder, fileName);
    if (!file.isOpen())
        ThrowCannotCreate(fileName);
    // Synced before the rename: a disk that fills up late must not leave an
    // empty page in place of the old one.
    if (!WriteLines(file.fd(), lines, control) || ::fsync(file.fd()) != 0)
        ThrowWriteFailed();
    ThrowIfCancelled(control);
    const bool settled = old ? TakeOver(file.fd(), *old)
                             : ::fchmod(file.fd(), 0666 & ~CurrentUmask()) == 0;
    if (!settled || !file.name(fileName))
        ThrowCannotCreate(fileName);
    PassPointOfNoReturn(control);
    if (!file.renameTo(fileName))
        ThrowCannotCreate(fileName);
}

// The page of another user, which we may write to but whose owner we
// cannot keep in a new file: overwritten in place, as the very file that
// was looked at. Its length is reserved first, so that a full disk changes
// nothing.
void RewritePage(const PageLines &lines, int folder, const QByteArray &fileName,
                 const struct stat &old, StepControl &control)
{
    const int fd = OpenLookedAt(folder, fileName, old, O_WRONLY);
    if (fd < 0)
        ThrowCannotCreate(fileName);
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });

    qint64 length = 0;
    lines.writeFile([&length](QByteArrayView piece) {
        length += piece.size();
        return true;
    });
    // Where the file system cannot reserve, the write itself finds out.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0 && errno != EOPNOTSUPP)
        ThrowWriteFailed();
    PassPointOfNoReturn(control);
    if (!WriteLines(fd, lines, control) || ::ftruncate(fd, length) != 0 || ::fsync(fd) != 0)
        ThrowWriteFailed();
}

} // namespace

void SavePageLines(const PageLines &lines, int folder, const QByteArray &fileName,
                   StepControl &control)
{
    // Only a regular file counts as the old page: a link's target is none of
    // our business. A page its owner made read-only stays as it is.
    struct stat status {};
    const bool replacesPage =
            ::fstatat(folder, fileName.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode);
    if (replacesPage
        && ::faccessat(folder, fileName.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        ThrowCannotCreate(fileName);
    ThrowIfCancelled(control);

    if (replacesPage && status.st_uid != ::geteuid() && ::geteuid() != 0) {
        RewritePage(lines, folder, fileName, status, control);
    } else if (replacesPage) {
        const OldPage old = ReadOldPage(folder, fileName, status);
        ReplacePage(lines, folder, fileName, &old, control);
    } else {
        ReplacePage(lines, folder, fileName, nullptr, control);
    }
}

void SavePageLines(const PageLines &lines, int folder, const QByteArray &fileName)
{
    StepControl control;
    SavePageLines(lines, folder, fileName, control);
}
