// Drives the real window offscreen through one person's road in a large
// directory and prints the time of each step:
//
//   bench_window [--go-after SECONDS] [--no-floors] START [DIRNAME]
//
// starts with START as the home directory and enters its subdirectory
// DIRNAME by a double-click (without DIRNAME, START itself is the folder,
// as where the program starts inside it), presses "alles markieren", waits
// SECONDS (0 unless given: the time a person takes to type a headline, in
// which a share's caches expire), then presses "Go!", then clicks one file
// (which replaces the whole selection), then comes back to the window as
// from the browser that shows the page (the page written is all that
// changed), comes back once more with nothing changed, and presses F5.
// Each step is timed until its handler is done and the window has caught
// up with its events, from the state the person has: nothing is looked up
// before a step that the person does not do.
//
// Then, unless --no-floors, it times for comparison `ls -1` on the same
// directory, the floor of stat-ing every file and durably writing as many
// bytes as the page, and the stat floor alone (one stat after another:
// what entering takes where entries do not tell their type). These run
// after Go, three times each, and so find the kernel's lookups cached: on a
// local disk as a person who has worked in the folder finds them. On a
// share they would not tell what a person waits for; the share benchmark
// measures its floors on fresh mounts instead.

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
#include <QShortcut>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

QPoint RowCenter(QListView *view, int row)
{
    return view->visualRect(view->model()->index(row, 0)).center();
}

// Until the step the window started, if any, has ended and the window has
// caught up: woken by the step's end itself, not by polling.
void UntilSettled(const TForm1 &form)
{
    while (form.stepping())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

double Step(const TForm1 &form, const std::function<void()> &action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    UntilSettled(form);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    int goAfterSeconds = 0;
    int returnAfterSeconds = 0; // before each return
    bool floors = true;
    QList<QByteArray> operands;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--go-after") == 0 && i + 1 < argc)
            goAfterSeconds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--return-after") == 0 && i + 1 < argc)
            returnAfterSeconds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--no-floors") == 0)
            floors = false;
        else
            operands << argv[i];
    }
    if (operands.isEmpty() || operands.size() > 2) {
        std::fprintf(stderr, "usage: bench_window [--go-after SECONDS] [--return-after SECONDS] [--no-floors] START "
                             "[DIRNAME]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    Desktop desktop;
    const QByteArray home = operands.first();
    desktop.homeDirectory = [home] { return NormalizedPath(home); };
    desktop.openPage = [](const QUrl &, QObject *, const Desktop::NotOpened &) {};
    desktop.showError = [](QWidget *, const QString &message) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(message));
        std::exit(1);
    };
    TForm1 form(desktop);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        Fail("window not shown");
    UntilSettled(form);
    const double startup = double(sinceStart.nsecsElapsed()) / 1e6;

    auto *dir = FindControl<QListView>(&form, "dir");
    auto *files = FindControl<QListView>(&form, "files");
    double enter = 0;
    if (operands.size() == 2) {
        const int row = int(dir->model()->match(dir->model()->index(0, 0), Qt::DisplayRole,
                                                QString::fromLocal8Bit(operands.at(1)), 1,
                                                Qt::MatchExactly)
                                    .value(0)
                                    .row());
        enter = Step(form, [&] {
            QTest::mouseClick(dir->viewport(), Qt::LeftButton, {}, RowCenter(dir, row));
            QTest::mouseDClick(dir->viewport(), Qt::LeftButton, {}, RowCenter(dir, row));
        });
    }
    const int count = files->model()->rowCount();
    if (count == 0) { // the baseline for memory
        std::printf("files=0 start_ms=%.0f enter_ms=%.1f peak_rss_mb=%.1f\n", startup, enter,
                    PeakResidentKilobytes() / 1024.0);
        return 0;
    }

    const double selectAll =
            Step(form, [&] { QTest::mouseClick(FindControl(&form, "Button1"), Qt::LeftButton); });
    const int chosen = FindControl<QListView>(&form, "auswahl")->model()->rowCount();
    if (chosen < count - 1 || !FindControl<QPushButton>(&form, "go")->isEnabled()) // all but a page
        Fail("alles markieren");

    if (goAfterSeconds > 0)
        QTest::qWait(goAfterSeconds * 1000);
    const double go = Step(form, [&] { QTest::mouseClick(FindControl(&form, "go"), Qt::LeftButton); });
    if (FindControl<QListView>(&form, "html")->model()->rowCount() != IndexPageLineCount(chosen, false))
        Fail("Go!");

    const double click = Step(form, [&] {
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, RowCenter(files, 0));
    });
    if (FindControl<QListView>(&form, "auswahl")->model()->rowCount() != 1)
        Fail("click");

    const auto comeBack = [] { emit qGuiApp->applicationStateChanged(Qt::ApplicationActive); };
    const auto pageListed = [&] {
        return !files->model()->match(files->model()->index(0, 0), Qt::DisplayRole,
                                      QStringLiteral("index.html"), 1, Qt::MatchExactly)
                        .isEmpty();
    };
    // On a share, each return once its cache has expired, as a person comes
    // back from the browser.
    if (returnAfterSeconds > 0)
        QTest::qWait(returnAfterSeconds * 1000);
    const double comeBackAfterGo = Step(form, comeBack);
    if (!pageListed())
        Fail("return after Go");
    if (returnAfterSeconds > 0)
        QTest::qWait(returnAfterSeconds * 1000);
    const double comeBackUnchanged = Step(form, comeBack);
    const int listed = files->model()->rowCount();
    // The shortcut itself: a key press offscreen reaches it only while the
    // window is active, which it need not stay.
    QShortcut *f5 = nullptr;
    for (QShortcut *shortcut : form.findChildren<QShortcut *>()) {
        if (shortcut->key() == QKeySequence(QKeySequence::Refresh))
            f5 = shortcut;
    }
    if (!f5)
        Fail("no F5");
    const double f5Unchanged = Step(form, [&] { emit f5->activated(); });
    if (files->model()->rowCount() != listed || !pageListed()
        || FindControl<QListView>(&form, "auswahl")->model()->rowCount() != 1)
        Fail("F5");
    const long peak = PeakResidentKilobytes();

    std::printf("files=%d start_ms=%.0f enter_ms=%.0f select_all_ms=%.1f click_ms=%.1f go_ms=%.0f"
                " return_after_go_ms=%.1f return_ms=%.1f f5_ms=%.1f",
                count, startup, enter, selectAll, click, go, comeBackAfterGo, comeBackUnchanged,
                f5Unchanged);
    if (floors) {
        QList<QByteArray> names;
        for (int i = 0; i < count; ++i)
            names << files->model()->index(i, 0).data(FileNameListModel::NameRole).toByteArray();
        QByteArray page(QFile(QStringLiteral("index.html")).size(), 'x');
        const double floor = MedianMilliseconds([&] { StatAndWriteFloor(names, page); }, 3);
        const double statFloor = MedianMilliseconds([&] { StatEach(names); }, 3);
        const double ls = MedianMilliseconds([] { RunQuietly("ls", {"-1", "."}); }, 3);
        std::printf(" ls_ms=%.0f enter/ls=%.2f return/ls=%.3f floor_ms=%.0f go/floor=%.2f"
                    " stat_floor_ms=%.0f enter/stat_floor=%.2f go/stat_floor=%.2f",
                    ls, enter / ls, comeBackUnchanged / ls, floor, go / floor, statFloor,
                    enter / statFloor, go / statFloor);
    }
    std::printf(" peak_rss_mb=%.1f\n", peak / 1024.0);
    return 0;
}
