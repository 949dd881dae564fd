#include "pagefile.h"

#include <QRandomGenerator>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Every name is relative to the working directory, which is the directory
// shown: its path may hold any bytes, and no part of it is looked at again.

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

// A new file of a fresh hidden name in the working directory, removed again
// unless it was put in place.
class TemporaryFile
{
public:
    explicit TemporaryFile(const QByteArray &fileName)
    {
        // O_EXCL: a name somebody else made, a link included, is never
        // opened; another name is tried instead. 0666 lets the umask decide,
        // as for any new file.
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_name = '.' + fileName + '.'
                    + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            m_fd = ::open(m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0666);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_renamed && m_fd >= 0)
            ::unlink(m_name.constData());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    bool renameTo(const QByteArray &fileName)
    {
        m_renamed = ::rename(m_name.constData(), fileName.constData()) == 0;
        return m_renamed;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    bool m_renamed = false;
};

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

} // namespace

void SavePageLines(const PageLines &lines, const QByteArray &fileName)
{
    // Only a regular file counts as the old page: a link's target is none of
    // our business. A page its owner made read-only stays as it is; one we
    // may write to is replaced and keeps its permission bits.
    struct stat old {};
    const bool replacesPage = ::fstatat(AT_FDCWD, fileName.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(old.st_mode);
    if (replacesPage
        && ::faccessat(AT_FDCWD, fileName.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
        ThrowCannotCreate(fileName);

    TemporaryFile file(fileName);
    if (!file.isOpen() || (replacesPage && ::fchmod(file.fd(), old.st_mode & 0777) != 0))
        ThrowCannotCreate(fileName);

    // Synced before the rename: a disk that fills up late must not leave an
    // empty page in place of the old one.
    const bool written = lines.writeFile(
            [&file](QByteArrayView piece) { return WriteAll(file.fd(), piece); });
    if (!written || ::fsync(file.fd()) != 0)
        ThrowWriteFailed();

    // rename() replaces a link of that name itself, never what it points to.
    if (!file.renameTo(fileName))
        ThrowCannotCreate(fileName);
}
