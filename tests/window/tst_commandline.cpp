// The program on the command line: "--help" and "--version" answer on the
// terminal without a window, anything else is refused, and no argument
// opens the window.

#include "scratchdirectory.h"
#include "version.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

// This test's environment without any display to show a window on.
QProcessEnvironment EnvironmentWithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    return environment;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void noArgumentOpensTheWindow();
    void fileSizeLimitFailsWritesInsteadOfKilling();
    void noDisplay_data();
    void noDisplay();
};

void TestCommandLine::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput"); // the start of it
    QTest::addColumn<QString>("standardError");  // the start of it

    const QString usage = QStringLiteral(
            "Aufruf: pomadux [--help | --version]\n"
            "       pomadux --write VERZEICHNIS --headline TEXT [--subline TEXT] (--all | NAME...) [--print]\n"
            "       pomadux --update VERZEICHNIS [--add NAME...] [--all] [--print]\n");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage + "\nPomadux macht" << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "pomadux " POMADUX_VERSION "\n" << "";
    QTest::newRow("-x") << QStringList{"-x"} << 2 << ""
                        << QString::fromUtf8("pomadux: unbekanntes Argument „-x“\n") + usage;
    QTest::newRow("a file") << QStringList{"datei.txt"} << 2 << ""
                            << QString::fromUtf8("pomadux: unbekanntes Argument „datei.txt“\n") + usage;
    QTest::newRow("two options") << QStringList{"--help", "--version"} << 2 << ""
                                 << "pomadux: zu viele Argumente\n" + usage;
}

void TestCommandLine::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardError);

    // No display at all: a window could not open, and none is tried.
    QProcess program;
    program.setProcessEnvironment(EnvironmentWithoutDisplay());
    program.start(QStringLiteral(POMADUX_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(10'000));

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(out.left(standardOutput.size()), standardOutput);
    QCOMPARE(out.isEmpty(), standardOutput.isEmpty());
    QCOMPARE(err, standardError);
    if (arguments == QStringList{"--help"}) // the options it names
        QVERIFY(out.contains("--help") && out.contains("--version"));
}

void TestCommandLine::noDisplay_data()
{
    QTest::addColumn<QString>("platform"); // empty: the one Qt picks
    QTest::addColumn<QString>("display");
    QTest::newRow("no display set") << "" << "";
    QTest::newRow("a display that is not there") << "xcb" << ":9876";
    QTest::newRow("Wayland asked for, none there") << "wayland" << "";
    QTest::newRow("a framebuffer that is not there") << "linuxfb:fb=/dev/nonexistent" << "";
}

// Without a graphical session the program says so in German, and only
// that, and leaves with status 1.
void TestCommandLine::noDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QProcess program;
    QProcessEnvironment environment = EnvironmentWithoutDisplay();
    if (!platform.isEmpty())
        environment.insert("QT_QPA_PLATFORM", platform);
    if (!display.isEmpty())
        environment.insert("DISPLAY", display);
    environment.insert("XDG_RUNTIME_DIR", QDir::tempPath());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(POMADUX_PROGRAM), {});
    QVERIFY(program.waitForFinished(10'000));

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
             QString::fromUtf8("pomadux: Pomadux braucht eine grafische Sitzung (X11 oder Wayland), "
                               "aber keine ist erreichbar. Starten Sie es auf dem Desktop, oder setzen "
                               "Sie DISPLAY oder WAYLAND_DISPLAY.\n"));
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

void TestCommandLine::noArgumentOpensTheWindow()
{
    ScratchDirectory home;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", QString::fromUtf8(home.path()));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(POMADUX_PROGRAM), {});
    QVERIFY(program.waitForStarted());

    // The window's program keeps running until its window is closed.
    QVERIFY(!program.waitForFinished(1500));
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    program.terminate();
    QVERIFY(program.waitForFinished(10'000));
}

// A file size limit must not kill the program halfway through rewriting
// another user's page: the program ignores SIGXFSZ from its start, so that
// a write past the limit fails as any other write does.
void TestCommandLine::fileSizeLimitFailsWritesInsteadOfKilling()
{
    ScratchDirectory home;
    // An ignored signal stays ignored across exec: the program must ignore
    // it itself, not inherit it from this test.
    const auto previous = std::signal(SIGXFSZ, SIG_DFL);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", QString::fromUtf8(home.path()));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(POMADUX_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    std::signal(SIGXFSZ, previous);
    QVERIFY(!program.waitForFinished(1500));

    QByteArray ignored;
    const QByteArray status = ReadWholeFile("/proc/" + QByteArray::number(program.processId()) + "/status");
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith("SigIgn:"))
            ignored = line.mid(7).trimmed();
    }
    program.terminate();
    QVERIFY(program.waitForFinished(10'000));
    QVERIFY2(!ignored.isEmpty(), status.constData());
    QVERIFY2(ignored.toULongLong(nullptr, 16) & (1ULL << (SIGXFSZ - 1)), ignored.constData());
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
