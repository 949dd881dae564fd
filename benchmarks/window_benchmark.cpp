// Drives the real window offscreen through one person's road in a large
// directory and prints the time of each step:
//
//   bench_window START DIRNAME
//
// starts with START as the home directory, enters its subdirectory DIRNAME
// by a double-click, presses "alles markieren", then "Go!", then clicks one
// file (which replaces the whole selection). Each step is timed until its
// handler is done and the window has caught up with its events. For
// comparison it times `ls -1` on the same directory, the floor of stat-ing
// every file and durably writing as many bytes as the page, and the stat
// floor alone (one stat after another: what entering takes where entries do
// not tell their type, as on a network share); a first untimed pass of stat
// calls before Go lets Go and the floors find the kernel's lookups cached
// where it caches them.

#include "benchmarktools.h"
#include "directorypath.h"
#include "filenamelistmodel.h"
#include "findcontrol.h"
#include "indexpage.h"
#include "unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QPoint RowCenter(QListView *view, int row)
{
    return view->visualRect(view->model()->index(row, 0)).center();
}

double Step(const std::function<void()> &action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_window START DIRNAME\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    Desktop desktop;
    const QByteArray home = argv[1];
    desktop.homeDirectory = [home] { return NormalizedPath(home); };
    desktop.openPage = [](const QUrl &) {};
    desktop.showError = [](QWidget *, const QString &message) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(message));
        std::exit(1);
    };
    TForm1 form(desktop);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        Fail("window not shown");
    QCoreApplication::processEvents();
    const double startup = double(sinceStart.nsecsElapsed()) / 1e6;

    auto *dir = FindControl<QListView>(&form, "dir");
    auto *files = FindControl<QListView>(&form, "files");
    const int row = int(dir->model()->match(dir->model()->index(0, 0), Qt::DisplayRole,
                                            QString::fromLocal8Bit(argv[2]), 1, Qt::MatchExactly)
                                .value(0)
                                .row());
    const double enter = Step([&] {
        QTest::mouseClick(dir->viewport(), Qt::LeftButton, {}, RowCenter(dir, row));
        QTest::mouseDClick(dir->viewport(), Qt::LeftButton, {}, RowCenter(dir, row));
    });
    const int count = files->model()->rowCount();
    if (count == 0) { // the baseline for memory
        std::printf("files=0 start_ms=%.0f enter_ms=%.1f peak_rss_mb=%.1f\n", startup, enter,
                    PeakResidentKilobytes() / 1024.0);
        return 0;
    }

    const double selectAll = Step([&] { QTest::mouseClick(FindControl(&form, "Button1"), Qt::LeftButton); });
    const int chosen = FindControl<QListView>(&form, "auswahl")->model()->rowCount();
    if (chosen < count - 1 || !FindControl<QPushButton>(&form, "go")->isEnabled()) // all but a page
        Fail("alles markieren");

    // The floor runs after Go, when the kernel has every name's lookup
    // cached; a first pass gives Go the same start.
    QList<QByteArray> names;
    for (int i = 0; i < count; ++i)
        names << files->model()->index(i, 0).data(FileNameListModel::NameRole).toByteArray();
    StatAndWriteFloor(names, {});
    const double go = Step([&] { QTest::mouseClick(FindControl(&form, "go"), Qt::LeftButton); });
    if (FindControl<QListView>(&form, "html")->model()->rowCount() != IndexPageLineCount(chosen, false))
        Fail("Go!");

    const double click = Step([&] {
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, RowCenter(files, 0));
    });
    if (FindControl<QListView>(&form, "auswahl")->model()->rowCount() != 1)
        Fail("click");
    const long peak = PeakResidentKilobytes();

    QByteArray page(QFile(QStringLiteral("index.html")).size(), 'x');
    const double floor = MedianMilliseconds([&] { StatAndWriteFloor(names, page); }, 3);
    const double statFloor = MedianMilliseconds([&] { StatEach(names); }, 3);
    const double ls = MedianMilliseconds([] { RunQuietly("ls", {"-1", "."}); }, 3);

    std::printf("files=%d start_ms=%.0f enter_ms=%.0f ls_ms=%.0f enter/ls=%.2f"
                " select_all_ms=%.1f click_ms=%.1f go_ms=%.0f floor_ms=%.0f go/floor=%.2f"
                " stat_floor_ms=%.0f enter/stat_floor=%.2f go/stat_floor=%.2f peak_rss_mb=%.1f\n",
                count, startup, enter, ls, enter / ls, selectAll, click, go, floor, go / floor,
                statFloor, enter / statFloor, go / statFloor, peak / 1024.0);
    return 0;
}
