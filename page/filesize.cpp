#include "filesize.h"

#include "concurrentlookups.h"

#include <fcntl.h>
#include <sys/stat.h>

quint64 FileSizeOf(int folder, const QByteArray &name)
{
    // A name with a NUL byte cannot come from a directory; passed on it
    // would quietly stand for a shorter name. A name with a slash would
    // leave the folder.
    if (name.isEmpty() || name.contains('\0') || name.contains('/'))
        return 0;

    // fstatat() only: opening the file would block on a FIFO.
    struct stat status {};
    if (::fstatat(folder, name.constData(), &status, 0) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return quint64(status.st_size);
}

QList<quint64> FileSizesOf(int folder, const QList<QByteArray> &names, std::stop_token stop,
                           std::atomic<qsizetype> *lookedUp)
{
    QList<quint64> sizes(names.size(), 0);
    quint64 *size = sizes.data();
    LookUpConcurrently(
            names.size(), [&](qsizetype i) { size[i] = FileSizeOf(folder, names.at(i)); }, stop,
            lookedUp);
    return sizes;
}
