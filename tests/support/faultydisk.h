#pragma once

// Ways to make writing a file fail that stop root too, where permission
// bits do not.

#include <QByteArray>

#include <sys/resource.h>

// While it lives, no file of this process can grow beyond `bytes`: a write
// past the limit fails (EFBIG) instead of killing the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();

    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous{};
};

// A tmpfs of `kilobytes` mounted on the directory `path` while it lives,
// where the process may mount (as root); isMounted() tells whether it is.
class SmallDisk
{
public:
    SmallDisk(const QByteArray &path, int kilobytes);
    ~SmallDisk();

    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};
