// Times publishing the page for every regular file of a directory, next to
// `tree -H` making a link page of the same directory and next to the floor
// of stat-ing every file and durably writing as many bytes as the page.
//
//   bench_publish --make N DIR   fills DIR with N files of assorted sizes
//   bench_publish --make-realistic N DIR   the same with names as people
//                                name files (see MakeRealisticFiles)
//   bench_publish DIR            prints one line of figures for DIR
//   bench_publish --stat-each DIR NAMES_DIR   stats the names of the files
//                                in NAMES_DIR in DIR, one after another,
//                                and prints how long it took
//   bench_publish --stat-parallel DIR NAMES_DIR   the same, 48 at once
//
// Each time is the median of five runs. Peak memory is the process's peak
// resident set after publishing, before the floor and tree are run.

#include "benchmarktools.h"
#include "publish.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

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

} // namespace

// Stats the names NAMES_DIR holds (read there, not where they are stat-ed:
// a listing would bring the attributes along) in DIR, on `threads` threads,
// and prints the milliseconds.
int TimeStats(const char *directory, const char *namesDirectory, int threads)
{
    if (::chdir(namesDirectory) != 0)
        Fail(namesDirectory);
    const QList<QByteArray> names = RegularFilesInNameOrder();
    if (::chdir(directory) != 0)
        Fail(directory);
    QElapsedTimer timer;
    timer.start();
    std::atomic<qsizetype> next = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (qsizetype i = next++; i < names.size(); i = next++) {
                struct stat status {};
                ::stat(names.at(i).constData(), &status);
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    std::printf("%.0f\n", double(timer.nsecsElapsed()) / 1e6);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--stat-each") == 0)
        return TimeStats(argv[2], argv[3], 1);
    if (argc == 4 && std::strcmp(argv[1], "--stat-parallel") == 0)
        return TimeStats(argv[2], argv[3], 48);
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        MakeFiles(std::atoi(argv[2]), argv[3]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--make-realistic") == 0) {
        MakeRealisticFiles(std::atoi(argv[2]), argv[3]);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_publish [--make N | --make-realistic N] DIR\n");
        return 2;
    }
    if (::chdir(argv[1]) != 0)
        Fail(argv[1]);

    const QList<QByteArray> names = RegularFilesInNameOrder();
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    PageLines codeLines;
    const double publish = MedianMilliseconds([&] {
        StepControl control;
        PublishIndexPage("Benchmark", "", names, {folder, argv[1]}, codeLines, control);
    });
    const long peak = PeakResidentKilobytes();

    const double floor = MedianMilliseconds([&] { StatAndWriteFloor(names, codeLines.fileBytes()); });
    const double tree = MedianMilliseconds([] {
        RunQuietly("tree", {"-H", ".", "-L", "1", "--noreport", "-o", "index.html"});
    });

    std::printf("files %lld  page %.1f MB  publish %.1f ms  floor %.1f ms  tree %.1f ms"
                "  publish/floor %.2f  publish/tree %.2f  peak RSS %ld KB\n",
                qlonglong(names.size()), codeLines.fileBytes().size() / 1e6, publish, floor, tree,
                publish / floor, publish / tree, peak);
    return 0;
}
