#include "benchmarktools.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

double MedianMilliseconds(const std::function<void()> &work, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void StatAndWriteFloor(const QList<QByteArray> &names, const QByteArray &bytes)
{
    struct stat status {};
    volatile quint64 total = 0; // keeps the loop from being optimised away
    for (const QByteArray &name : names) {
        if (::stat(name.constData(), &status) == 0)
            total = total + quint64(status.st_size);
    }
    const int fd = ::open("floor.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), bytes.size()) != bytes.size() || ::fsync(fd) != 0)
        Fail("floor.tmp");
    ::close(fd);
    ::unlink("floor.tmp");
}

void RunQuietly(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        Fail(qPrintable(program));
}

void MakeFiles(int count, const QByteArray &directory)
{
    std::filesystem::create_directories(directory.toStdString());
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/file-%07d.dat", i);
        const QByteArray path = directory + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, off_t(i % 5000) * 1000) != 0)
            Fail(path.constData());
        ::close(fd);
    }
}

long PeakResidentKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Fail(const char *what)
{
    std::fprintf(stderr, "benchmark: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}
