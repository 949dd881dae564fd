#include "filesize.h"

#include "concurrentlookups.h"

#include <sys/stat.h>

quint64 FileSizeOf(const QByteArray &name)
{
    // A name with a NUL byte cannot come from a directory; passed to stat()
    // it would quietly stand for a shorter name.
    if (name.isEmpty() || name.contains('\0'))
        return 0;

    // stat() only: opening the file would block on a FIFO.
    struct stat status {};
    if (::stat(name.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return quint64(status.st_size);
}

QList<quint64> FileSizesOf(const QList<QByteArray> &names, std::stop_token stop,
                           std::atomic<qsizetype> *lookedUp)
{
    QList<quint64> sizes(names.size(), 0);
    quint64 *size = sizes.data();
    LookUpConcurrently(
            names.size(), [&](qsizetype i) { size[i] = FileSizeOf(names.at(i)); }, stop, lookedUp);
    return sizes;
}
