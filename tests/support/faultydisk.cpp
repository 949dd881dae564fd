/*
 * Each class sets a limit or mount in its constructor and takes it back in its destructor, so the
 * fault lasts one scope.
 */
#include "faultydisk.h"

#include <QtGlobal>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const bool limited = ::getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
    // Only the soft limit is lowered; with the hard limit kept, the destructor may raise it again
    // without privileges.
    const rlimit small{rlim_t(bytes), m_previous.rlim_max};
    if (!limited || ::setrlimit(RLIMIT_FSIZE, &small) != 0)
        qFatal("cannot limit the file size: %s", std::strerror(errno));
}

FileSizeLimit::~FileSizeLimit()
{
    if (::setrlimit(RLIMIT_FSIZE, &m_previous) != 0)
        qWarning("cannot lift the file size limit: %s", std::strerror(errno));
}

// The path is made absolute so that the destructor unmounts the same directory even if the working
// directory has changed.
SmallDisk::SmallDisk(const QByteArray &path, int kilobytes)
    : m_path(QByteArray::fromStdString(std::filesystem::absolute(path.toStdString()).native()))
{
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
    m_mounted = ::geteuid() == 0
            && ::mount("tmpfs", m_path.constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted && ::umount2(m_path.constData(), MNT_DETACH) != 0)
        qWarning("cannot unmount %s: %s", m_path.constData(), std::strerror(errno));
}
