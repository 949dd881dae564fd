#include "heldfolder.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool LeadsTo(const QByteArray &path, const struct stat &folder)
{
    struct stat there {};
    return path.startsWith('/') && ::stat(path.constData(), &there) == 0 && S_ISDIR(there.st_mode)
           && there.st_dev == folder.st_dev && there.st_ino == folder.st_ino;
}

} // namespace

// Its path from the process's root, or one that does not start at the
// root where the folder lies outside it.
QByteArray KernelPathOf(int fd)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray path(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.constData(), path.data(), size_t(path.size()));
    if (length <= 0 || length >= path.size())
        return {};
    path.truncate(length);
    return path;
}

OpenDirectory::OpenDirectory(int fd)
    : m_fd(fd), m_identity(IdentityOf(fd))
{
}

OpenDirectory::~OpenDirectory()
{
    ::close(m_fd);
}

FolderIdentity IdentityOf(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return {};
    return {status.st_dev, status.st_ino};
}

bool IsDeleted(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_nlink == 0;
}

std::optional<QByteArray> CurrentPathOf(int fd, const QByteArray &shownPath)
{
    struct stat folder {};
    if (::fstat(fd, &folder) != 0 || folder.st_nlink == 0)
        return std::nullopt;
    if (LeadsTo(shownPath, folder))
        return shownPath;
    // A folder called "x (deleted)" still passes: the check is what counts.
    const QByteArray path = KernelPathOf(fd);
    if (LeadsTo(path, folder))
        return path;
    return std::nullopt;
}
