// The program under Wayland, as Debian's desktops run it: natively, on a
// Weston compositor. It starts, the controls work, "Go!" writes the page,
// and coming back to the window - after another program's window had the
// focus - reads the file list again.
//
// The test starts Weston twice: with its headless back end, which has no
// keyboard and so never gives a window the focus, and nested in Xvfb, whose
// keyboard it takes, for the return to the window. Each time it runs itself
// again as a Wayland client (--on-wayland); the other program's window is a
// third run of itself (--other-window).

#include "accessibilitysession.h"
#include "formdriver.h"
#include "scratchdirectory.h"
#include "windowfixture.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestOnWayland : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chooseAndGo();
    void refreshWhenActiveAgain();
};

void TestOnWayland::init()
{
    QCOMPARE(QGuiApplication::platformName(), "wayland");
    start();
}

void TestOnWayland::cleanup()
{
    stop();
}

void TestOnWayland::chooseAndGo()
{
    driver().clickRow("files", 0);
    driver().clickRow("files", 1, Qt::ControlModifier);
    QCOMPARE(driver().shown("auswahl"), QStringList({"a.txt", "B.txt"}));
    driver().click("go");

    QCOMPARE(driver().errors, QStringList());
    QCOMPARE(driver().opened.size(), 1);
    QVERIFY(ReadWholeFile("index.html").contains("<a href=\"B.txt\">"));
}

void TestOnWayland::refreshWhenActiveAgain()
{
    if (qEnvironmentVariableIsSet("POMADUX_WESTON_HEADLESS"))
        QSKIP("the headless compositor gives no window the focus");
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationActive, 10'000);
    MakeFile("new.txt", 1);

    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {"--other-window"});
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationInactive, 10'000);
    QVERIFY(other.waitForFinished(10'000));
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationActive, 10'000);

    // The list is read again in a step, which ends in the event loop: on a
    // busy machine after the window is active again.
    QTRY_VERIFY_WITH_TIMEOUT(driver().shown("files").contains("new.txt"), 10'000);
}

namespace {

// Another program's window, in front for a second.
int OtherWindow(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("another program"));
    window.resize(300, 200);
    window.show();
    QTest::qWait(1500);
    return 0;
}

bool WaylandServerUp(const QString &runtimeDirectory, const QString &socket)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (QFile::exists(runtimeDirectory + '/' + socket))
            return true;
        QTest::qSleep(100);
    }
    return false;
}

// Starts Weston with `backend` (on `display`, for the X11 one) and the test
// as its client; returns the client's exit code.
int RunOnWeston(const char *program, const QString &backend, const QString &display = {})
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = QStringLiteral("pomadux-test");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("DISPLAY", display);
    QProcess server;
    server.setProcessEnvironment(environment);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStandardPaths::findExecutable("weston"),
                 {"--backend=" + backend, "--socket=" + socket, "--idle-time=0", "--no-config"});
    if (!server.waitForStarted() || !WaylandServerUp(runtime.path(), socket)) {
        std::fprintf(stderr, "Weston does not start with %s:\n%s\n", qPrintable(backend),
                     server.readAll().constData());
        server.kill();
        server.waitForFinished();
        return 1;
    }

    environment.remove("DISPLAY");
    environment.insert("WAYLAND_DISPLAY", socket);
    environment.insert("QT_QPA_PLATFORM", "wayland");
    if (backend.startsWith("headless"))
        environment.insert("POMADUX_WESTON_HEADLESS", "1");
    // Under the sanitizers: the whole stack of an allocation is kept, so
    // that one made by a driver that is unloaded before the report is
    // still known by the library that loaded it (see FormDriver).
    environment.insert("ASAN_OPTIONS",
                       environment.value("ASAN_OPTIONS") + QStringLiteral(":fast_unwind_on_malloc=0"));
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(QString::fromLocal8Bit(program), {"--on-wayland"});
    const bool finished = client.waitForFinished(120'000);
    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();
    return finished && client.exitStatus() == QProcess::NormalExit ? client.exitCode() : 1;
}

// Weston headless, then nested in an Xvfb of its own.
int RunOnBothWestons(const char *program)
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (QStandardPaths::findExecutable("weston").isEmpty() || xvfb.isEmpty()) {
        std::fprintf(stderr, "weston or Xvfb is missing (Debian's weston and xvfb packages)%s\n",
                     UnderCi() ? "" : ": skipped");
        return CannotRunExitCode();
    }
    if (const int headless = RunOnWeston(program, "headless-backend.so"); headless != 0)
        return headless;

    const VirtualDisplay x;
    if (!x.isUp()) {
        std::fprintf(stderr, "Xvfb does not start\n");
        return 1;
    }
    return RunOnWeston(program, "x11-backend.so", x.name());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--other-window") == 0)
        return OtherWindow(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--on-wayland") == 0) {
        QApplication application(argc, argv);
        TestOnWayland test;
        return QTest::qExec(&test, 1, argv);
    }
    QCoreApplication application(argc, argv);
    return RunOnBothWestons(argv[0]);
}

#include "tst_wayland.moc"
