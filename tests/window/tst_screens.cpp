// The window on every screen: at scale factors 1 to 2, on screens down to
// 1024x768 physical pixels, it opens inside the screen's free area at its
// designed size where that fits, smaller where it does not, with every
// control in sight or on a tab page that scrolls to it; "Absatz" in the
// subline's lower right corner without hiding text; and, under a real X
// server with a window manager, the frames of the lists drawn whole.
//
// Each case needs a fresh application (the scale factor and the screen are
// read at its start), so the test runs itself again for each one, with
// --report, which checks the window and prints what is wrong.

#include "application.h"
#include "accessibilitysession.h"
#include "formdriver.h"
#include "scratchdirectory.h"
#include "windowplacement.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>

namespace {

const QSize designSize{734, 500};

QStringList Problems(FormDriver &driver, bool checkFrames);

// The report mode: the window as it opens on this screen, and what is
// wrong with it, one line each.
int Report(int argc, char **argv, bool checkFrames)
{
    QApplication application(argc, argv);
    SetUpApplication(application); // as the program does
    ScratchDirectory home;
    MakeSampleHome();
    FormDriver driver(home.path());
    QTest::qWait(checkFrames ? 1500 : 50); // a window manager frames and places the window
    const QStringList problems = Problems(driver, checkFrames);
    for (const QString &problem : problems)
        std::fprintf(stdout, "%s\n", qPrintable(problem));
    return problems.isEmpty() ? 0 : 1;
}

// Whether `rect`, in `from`'s coordinates, lies inside `to`.
bool Inside(const QWidget *from, QRect rect, const QWidget *to)
{
    return to->rect().contains(QRect(from->mapTo(to, rect.topLeft()), rect.size()));
}

// Whether a line is drawn along the edge of device pixels from `start` on,
// `length` long, in `step`s: a line darker than the light areas on either
// side of it, whole but for its ends, within three pixels across (where
// the window lies between two device pixels, its widgets are rounded).
bool LineDrawn(const QImage &image, QPoint start, QPoint step, int length)
{
    const QPoint across(step.y(), step.x());
    for (int offset = -3; offset <= 3; ++offset) {
        int drawn = 0;
        for (int i = 3; i < length - 3; ++i) {
            const QPoint pixel = start + i * step + offset * across;
            if (image.valid(pixel) && qGray(image.pixel(pixel)) < 230)
                ++drawn;
        }
        if (drawn >= (length - 6) * 98 / 100)
            return true;
    }
    return false;
}

QStringList Problems(FormDriver &driver, bool checkFrames)
{
    QStringList problems;
    TForm1 &form = driver.form();
    const QRect available = form.screen()->availableGeometry();
    if (!available.contains(form.frameGeometry()))
        problems << QStringLiteral("window %1 outside the free area %2")
                            .arg(QDebug::toString(form.frameGeometry()), QDebug::toString(available));
    // The frame as it came, or as the window expected it before it was
    // shown, whichever is larger.
    const QMargins expected = ExpectedFrame(form.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QMargins frame(std::max(form.geometry().left() - form.frameGeometry().left(), expected.left()),
                         std::max(form.geometry().top() - form.frameGeometry().top(), expected.top()),
                         std::max(form.frameGeometry().right() - form.geometry().right(), expected.right()),
                         std::max(form.frameGeometry().bottom() - form.geometry().bottom(), expected.bottom()));
    // Where the screen is scaled by a fraction, the window system may round
    // the size to the next whole pixel of its own.
    const QSize off = form.size() - designSize;
    const bool fractional = !qFuzzyCompare(form.devicePixelRatio(), std::round(form.devicePixelRatio()));
    const bool atDesignSize = off.isNull() || (fractional && std::abs(off.width()) <= 1 && std::abs(off.height()) <= 1);
    if (available.size().shrunkBy(frame).expandedTo(designSize) == available.size().shrunkBy(frame)
        && !atDesignSize)
        problems << "not at the design size, though it fits: " + QDebug::toString(form.size());

    // Each control in sight on its page, or on a page that scrolls to it.
    auto *tabs = driver.child<QTabWidget>("PageControl1");
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        auto *area = qobject_cast<QScrollArea *>(tabs->widget(tab));
        QWidget *page = area->widget();
        if (!Inside(area, area->rect(), &form))
            problems << QStringLiteral("page %1 outside the window").arg(tab);
        if (page->width() > area->viewport()->width() && !area->horizontalScrollBar()->isVisible())
            problems << QStringLiteral("page %1 cut off at the right, no scroll bar").arg(tab);
        if (page->height() > area->viewport()->height() && !area->verticalScrollBar()->isVisible())
            problems << QStringLiteral("page %1 cut off at the bottom, no scroll bar").arg(tab);
        // No scroll bar while the page's least size has room in its area;
        // and a screen of 1280×720 has room for all of it, at scale 1.5 too,
        // the lists and the subline shorter.
        const QSize room = area->size();
        const bool scrolls = area->verticalScrollBar()->isVisible() || area->horizontalScrollBar()->isVisible();
        if (page->minimumSizeHint().boundedTo(room) == page->minimumSizeHint() && scrolls)
            problems << QStringLiteral("page %1 scrolls, though it has room").arg(tab);
        const QSize pixels = form.screen()->geometry().size() * form.devicePixelRatio();
        if (scrolls && std::abs(pixels.width() - 1280) <= 1 && std::abs(pixels.height() - 720) <= 1
            && form.devicePixelRatio() <= 1.5)
            problems << QStringLiteral("page %1 scrolls on 1280×720").arg(tab);
        for (QWidget *control : page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!Inside(control, control->rect(), page))
                problems << control->objectName() + " outside its page";
            for (QWidget *inner : control->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (!inner->objectName().isEmpty() && !Inside(inner, inner->rect(), control))
                    problems << inner->objectName() + " outside its group";
            }
        }
    }
    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();

    // "Absatz" in the subline's lower right corner, as designed, and no
    // text or scroll bar under it.
    auto *group = driver.child<QGroupBox>("GroupBox4");
    QWidget *absatz = driver.child("absatz");
    auto *subline = driver.child<QAbstractScrollArea>("subline");
    if (group->width() - absatz->geometry().right() - 1 != 2
        || group->height() - absatz->geometry().bottom() - 1 != 2)
        problems << "Absatz not in the corner: " + QDebug::toString(absatz->geometry());
    const int textBottom = subline->viewport()->mapTo(group, QPoint(0, subline->viewport()->height())).y();
    const QWidget *scrollBar = subline->verticalScrollBar();
    const int barBottom = scrollBar->mapTo(group, QPoint(0, scrollBar->height())).y();
    if (textBottom > absatz->geometry().top() || barBottom > absatz->geometry().top())
        problems << QStringLiteral("text or scroll bar under Absatz: %1, %2, button at %3")
                            .arg(textBottom).arg(barBottom).arg(absatz->geometry().top());
    auto *headlineGroup = driver.child<QGroupBox>("GroupBox2");
    if (headlineGroup->width() - driver.child("headline")->geometry().right() - 1 != 8)
        problems << "the headline does not widen with its group";

    if (checkFrames) {
        const QImage screen = form.screen()->grabWindow(0).toImage();
        const qreal scale = form.devicePixelRatio();
        // The lists and fields, and the group boxes (whose top edge runs
        // through their title).
        for (const char *name : {"dir", "files", "auswahl", "subline", "headline", "GroupBox1",
                                 "GroupBox2", "GroupBox3", "GroupBox4"}) {
            QWidget *list = driver.child(name);
            const bool group = qobject_cast<QGroupBox *>(list);
            // What the page shows of it.
            const QWidget *viewport = driver.child("TabSheet1")->parentWidget();
            const QRect shown(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
            // A group box's frame starts below its title.
            const int below = group ? list->contentsRect().top() : 0;
            const QRect whole(list->mapToGlobal(QPoint(0, below)), list->size() - QSize(0, below));
            const QRect global = whole & shown;
            const QRect pixels(qRound(global.left() * scale), qRound(global.top() * scale),
                               qRound(global.width() * scale), qRound(global.height() * scale));
            // The edges in sight, each along what is in sight of it.
            const QList<std::pair<const char *, bool>> edges{
                    {"top", global.top() != whole.top() || group
                             || LineDrawn(screen, pixels.topLeft(), {1, 0}, pixels.width())},
                    {"bottom", global.bottom() != whole.bottom()
                             || LineDrawn(screen, pixels.bottomLeft(), {1, 0}, pixels.width())},
                    {"left", global.left() != whole.left()
                             || LineDrawn(screen, pixels.topLeft(), {0, 1}, pixels.height())},
                    {"right", global.right() != whole.right()
                             || LineDrawn(screen, pixels.topRight(), {0, 1}, pixels.height())}};
            for (const auto &[edge, drawn] : edges) {
                if (!drawn)
                    problems << QStringLiteral("%1 edge of %2 missing at %3")
                                        .arg(edge, name, QDebug::toString(pixels));
            }
        }
    }
    return problems;
}

} // namespace

class TestScreens : public QObject
{
    Q_OBJECT

private slots:
    void fitsEveryScreen_data();
    void fitsEveryScreen();
    void placement_data();
    void placement();
    void framesWholeUnderX_data();
    void framesWholeUnderX();
};

void TestScreens::fitsEveryScreen_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("screen"); // physical pixels
    for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
        for (const QSize screen : {QSize(1024, 768), QSize(1280, 720), QSize(1366, 768), QSize(1600, 1000), QSize(1920, 1080)})
            QTest::addRow("scale %g, %dx%d", scale, screen.width(), screen.height()) << scale << screen;
    }
}

void TestScreens::fitsEveryScreen()
{
    QFETCH(double, scale);
    QFETCH(QSize, screen);
    QTemporaryDir directory;
    QFile config(directory.filePath("screen.json"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2}]})")
                         .arg(screen.width()).arg(screen.height()).toUtf8());
    config.close();

    QProcess report;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    environment.insert("QT_SCALE_FACTOR", QString::number(scale));
    report.setProcessEnvironment(environment);
    report.start(QCoreApplication::applicationFilePath(), {"--report"});
    QVERIFY(report.waitForFinished(60'000));
    QVERIFY2(report.exitCode() == 0, report.readAllStandardOutput() + report.readAllStandardError());
}

void TestScreens::placement_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("client"); // with a frame of 4, 24, 4, 4
    QTest::newRow("room enough: the designed place and size")
            << QRect(0, 0, 1920, 1080) << QRect(187 + 4, 206 + 24, 734, 500);
    QTest::newRow("a panel on the left: moved right")
            << QRect(200, 0, 1720, 1080) << QRect(200 + 4, 206 + 24, 734, 500);
    QTest::newRow("too low: moved up as far as needed")
            << QRect(0, 0, 1024, 600) << QRect(187 + 4, 600 - 4 - 500, 734, 500);
    QTest::newRow("too small: as large as the area, at its corner")
            << QRect(0, 32, 683, 352) << QRect(4, 32 + 24, 683 - 8, 352 - 28);
}

void TestScreens::placement()
{
    QFETCH(QRect, available);
    QFETCH(QRect, client);
    const QMargins frame(4, 24, 4, 4);
    const QRect placed = WindowPlacement(available, QRect(QPoint(), designSize), {187, 206}, frame);
    QCOMPARE(placed, client);
    QVERIFY(available.contains(placed.marginsAdded(frame)));
}

void TestScreens::framesWholeUnderX_data()
{
    QTest::addColumn<double>("scale");
    for (const double scale : {1.0, 1.25, 1.5, 2.0})
        QTest::addRow("scale %g", scale) << scale;
}

// Under Xvfb with openbox, as a desktop has them: the screenshot's pixels
// along each edge of each list.
void TestScreens::framesWholeUnderX()
{
    QFETCH(double, scale);
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (xvfb.isEmpty() || openbox.isEmpty())
        CANNOT_RUN_HERE("needs Xvfb and openbox, which the test command installs");
    const VirtualDisplay server(QStringLiteral("1600x1000x24"));
    QVERIFY2(server.isUp(), "Xvfb does not start");
    QProcess windowManager;
    const auto stop = qScopeGuard([&] {
        windowManager.kill();
        windowManager.waitForFinished();
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", server.name());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("QT_SCALE_FACTOR", QString::number(scale));
    windowManager.setProcessEnvironment(environment);
    windowManager.start(openbox, {});
    QVERIFY(windowManager.waitForStarted());
    QTest::qWait(500);

    QProcess report;
    report.setProcessEnvironment(environment);
    report.start(QCoreApplication::applicationFilePath(), {"--report-frames"});
    QVERIFY(report.waitForFinished(60'000));
    QVERIFY2(report.exitCode() == 0, report.readAllStandardOutput() + report.readAllStandardError());
}

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--report") == 0)
        return Report(argc, argv, false);
    if (argc == 2 && qstrcmp(argv[1], "--report-frames") == 0)
        return Report(argc, argv, true);
    QCoreApplication application(argc, argv);
    TestScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screens.moc"
