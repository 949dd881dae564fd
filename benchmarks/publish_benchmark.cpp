// Times publishing the page for every regular file of a directory, next to
// `tree -H` making a link page of the same directory and next to the floor
// of stat-ing every file and durably writing as many bytes as the page.
//
//   bench_publish --make N DIR   fills DIR with N files of assorted sizes
//   bench_publish --make-realistic N DIR   the same with names as people
//                                name files (see MakeRealisticFiles)
//   bench_publish DIR            prints one line of figures for DIR
//
// Each time is the median of five runs. Peak memory is the process's peak
// resident set after publishing, before the floor and tree are run.

#include "benchmarktools.h"
#include "publish.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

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

int main(int argc, char **argv)
{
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
