// Times publishing the page for every regular file of a directory, next to
// `tree -H` making a link page of the same directory and next to a floor:
// stat-ing every file and durably writing as many bytes as the page holds.
//
//   bench_publish --make N DIR   fills DIR with N files of assorted sizes
//   bench_publish DIR            prints one line of figures for DIR
//
// Each figure is the median of five runs. Peak memory is the process's peak
// resident set after publishing, before the floor and tree are run.

#include "publish.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int runs = 5;

double MedianMilliseconds(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[runs / 2];
}

QList<QByteArray> RegularFilesInNameOrder()
{
    QList<QByteArray> names;
    for (const auto &entry : std::filesystem::directory_iterator(".")) {
        std::error_code ignored;
        if (entry.is_regular_file(ignored))
            names << QByteArray::fromStdString(entry.path().filename().native());
    }
    names.removeAll("index.html");
    std::sort(names.begin(), names.end());
    return names;
}

void Fail(const char *what)
{
    std::fprintf(stderr, "bench_publish: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

// What no page writer can avoid: one stat per file, then the same number
// of bytes written and synced as a fresh file.
void Floor(const QList<QByteArray> &names, const QByteArray &bytes)
{
    struct stat status {};
    quint64 total = 0;
    for (const QByteArray &name : names) {
        if (::stat(name.constData(), &status) == 0)
            total += quint64(status.st_size);
    }
    const int fd = ::open("floor.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), bytes.size()) != bytes.size() || ::fsync(fd) != 0)
        Fail("floor");
    ::close(fd);
    ::unlink("floor.tmp");
    if (total == quint64(-1))
        std::puts(""); // keeps the loop from being optimised away
}

void MakeFiles(int count, const char *directory)
{
    std::filesystem::create_directories(directory);
    if (::chdir(directory) != 0)
        Fail(directory);
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "file-%07d.dat", i);
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, off_t(i % 5000) * 1000) != 0)
            Fail(name);
        ::close(fd);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        MakeFiles(std::atoi(argv[2]), argv[3]);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_publish [--make N] DIR\n");
        return 2;
    }
    if (::chdir(argv[1]) != 0)
        Fail(argv[1]);

    const QList<QByteArray> names = RegularFilesInNameOrder();
    PageLines codeLines;
    const double publish = MedianMilliseconds([&] {
        PublishIndexPage("Benchmark", "", names, codeLines, [](const QUrl &) {});
    });
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);

    const QByteArray &page = codeLines.fileBytes();
    const double floor = MedianMilliseconds([&] { Floor(names, page); });

    const double tree = MedianMilliseconds([] {
        if (QProcess::execute("tree", {"-H", ".", "-L", "1", "--noreport", "-o", "index.html"}) != 0)
            Fail("tree");
    });

    std::printf("files %lld  page %.1f MB  publish %.1f ms  floor %.1f ms  tree %.1f ms"
                "  publish/floor %.2f  publish/tree %.2f  peak RSS %ld KB\n",
                qlonglong(names.size()), page.size() / 1e6, publish, floor, tree,
                publish / floor, publish / tree, usage.ru_maxrss);
    return 0;
}
