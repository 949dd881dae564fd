/*
 * Times work by the wall clock, runs loads to compare it with and fills directories with test
 * files. The stat loads and the floor file use names relative to the working directory, so the
 * caller must change into the right one first. The file makers set sizes by truncation alone and
 * write no data. Failed steps in the floor, program and file-making helpers go to Fail(), which
 * ends the process, so the lines after such a check can rely on its success.
 */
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
#include <random>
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
    // Five sorted times give index 2, the third smallest; an even count gives the upper of the
    // middle two. `runs` must be at least 1, or there is no element to return.
    return times[times.size() / 2];
}

void StatEach(const QList<QByteArray> &names)
{
    struct stat status {};
    volatile quint64 total = 0; // keeps the loop from being optimised away
    for (const QByteArray &name : names) {
        // A name that cannot be looked up adds nothing and the loop goes on.
        if (::stat(name.constData(), &status) == 0)
            total = total + quint64(status.st_size);
    }
}

void StatAndWriteFloor(const QList<QByteArray> &names, const QByteArray &bytes)
{
    StatEach(names);
    const int fd = ::open("floor.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A short write counts as failure, and without the fsync the time would leave out reaching the
    // disk.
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
    // -1 sets no time limit; a program that could not be started also makes the wait return false.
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
        // Sizes repeat every 5000 files: number 0 is empty, number 4999 has 4,999,000 bytes,
        // number 5000 is empty again.
        if (fd < 0 || ::ftruncate(fd, off_t(i % 5000) * 1000) != 0)
            Fail(path.constData());
        ::close(fd);
    }
}

namespace {

QByteArray RealisticName(std::mt19937 &random, int number)
{
    static const std::vector<std::vector<const char *>> words{
            {"report", "photo", "scan", "draft", "final", "holiday", "invoice", "notes", "IMG",
             "DSC", "budget", "slides", "backup"},
            {"Überraschung", "Grüße", "Straße", "Prüfung", "Bericht", "Übersicht", "Größe",
             "Fußball", "Häuser", "Brötchen", "März", "Mädchen"},
            {"été", "Noël", "café", "réunion", "élève", "façade", "garçon", "déjà", "crème",
             "fenêtre"},
            {"smørbrød", "Åland", "øl", "blåbær", "Ærø", "fjällräven", "sjö"},
            {"Отчёт", "Москва", "фотография", "привет", "документ"},
            {"Αθήνα", "φωτογραφία", "έκθεση", "Ελλάδα"},
            {"日本語", "写真", "報告書", "東京", "会議", "北京", "사진", "서울"},
            {"😀", "🎉", "📷", "🌍"}};
    // The space stands here twice, so it is drawn twice as often as each other separator.
    static const std::vector<const char *> separators{" ", " ", "_", "-", " & ", " #"};
    static const std::vector<const char *> extensions{".jpg", ".pdf", ".txt", ".docx", ".png",
                                                      ".mp4", ".odt", ".csv"};
    const auto pick = [&random](const auto &list) {
        // The distribution includes both its bounds, hence size() - 1; an empty list must not be
        // passed.
        return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)];
    };

    // One name in five is plain ASCII; the others mix in one script.
    const bool ascii = std::uniform_int_distribution<int>(0, 4)(random) == 0;
    const auto &script = ascii ? words.front()
                               : words[std::uniform_int_distribution<size_t>(1, words.size() - 1)(random)];
    // The number keeps names apart even where the same words are drawn.
    const QByteArray suffix = "-" + QByteArray::number(number) + pick(extensions);
    const int length = std::uniform_int_distribution<int>(20, 60)(random);
    QByteArray name = pick(ascii ? words.front() : script);
    while (name.size() + suffix.size() < length) {
        const QByteArray word = QByteArray(pick(separators)) + pick(std::uniform_int_distribution<int>(0, 2)(random) == 0 ? words.front() : script);
        // Lengths are bytes, and whole words are dropped so that no UTF-8 character is cut. With
        // 40 bytes of name, 8 of suffix and a 14-byte word, 62 is too long, so the name ends at 48
        // even if `length` asked for more.
        if (name.size() + word.size() + suffix.size() > 60)
            break;
        name += word;
    }
    return name + suffix;
}

off_t RealisticSize(std::mt19937 &random)
{
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    // Three in ten files go up to 10,000 bytes, five up to 1,000,000 and two up to 8,000,000.
    const off_t limit = kind < 3 ? 10'000 : kind < 8 ? 1'000'000 : 8'000'000;
    return std::uniform_int_distribution<off_t>(0, limit)(random);
}

} // namespace

void MakeRealisticFiles(int count, const QByteArray &directory)
{
    std::filesystem::create_directories(directory.toStdString());
    // The fixed seed makes runs repeatable. Names and sizes draw from this one generator, so one
    // more draw anywhere shifts everything after it.
    std::mt19937 random(20261215);
    for (int i = 0; i < count; ++i) {
        const QByteArray path = directory + '/' + RealisticName(random, i);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, RealisticSize(random)) != 0)
            Fail(path.constData());
        ::close(fd);
    }
}

long PeakResidentKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // A high-water mark that never falls, so it must be read before any load that should not
    // count. Child processes are not in it.
    return usage.ru_maxrss;
}

void Fail(const char *what)
{
    // errno must still be that of the failed call, so nothing may come between the two.
    std::fprintf(stderr, "benchmark: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}
