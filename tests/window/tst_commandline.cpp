// The program on the command line: "--help" and "--version" answer on the
// terminal without a window, an option it does not know is refused, and no
// argument, or a folder, opens the window, there or in the home folder.

#include "cannotrunhere.h"
#include "otheruser.h"
#include "scratchdirectory.h"
#include "version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    void opensTheWindow_data();
    void opensTheWindow();
    void fileSizeLimitFailsWritesInsteadOfKilling();
    void noDisplay_data();
    void noDisplay();
    void tooFewThreads();
};

void TestCommandLine::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput"); // the start of it
    QTest::addColumn<QString>("standardError");  // the start of it

    const QString usage = QStringLiteral(
            "Aufruf: pomadux [--help | --version | VERZEICHNIS | DATEI]\n"
            "       pomadux --write VERZEICHNIS --headline TEXT [--subline TEXT] (--all | NAME...) [--print]\n"
            "       pomadux --update VERZEICHNIS [--add NAME...] [--all] [--print]\n");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage + "\nPomadux macht" << "";
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "pomadux " POMADUX_VERSION "\n" << "";
    QTest::newRow("-x") << QStringList{"-x"} << 2 << ""
                        << QString::fromUtf8("pomadux: unbekanntes Argument „-x“\n") + usage;
    QTest::newRow("-x after a folder") << QStringList{"-x", "ordner"} << 2 << ""
                                       << "pomadux: zu viele Argumente\n" + usage;
    QTest::newRow("two folders") << QStringList{"a", "b"} << 2 << ""
                                 << "pomadux: zu viele Argumente\n" + usage;
    QTest::newRow("a folder without a name") << QStringList{""} << 2 << ""
                                             << "pomadux: kein Verzeichnis angegeben\n" + usage;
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

void TestCommandLine::opensTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("shown"); // relative to the scratch folder
    QTest::newRow("no argument: the home folder") << QStringList{} << QByteArray("home");
    QTest::newRow("a folder") << QStringList{"%1/Fotos 2026"} << QByteArray("Fotos 2026");
    QTest::newRow("a folder relative to the working directory")
            << QStringList{"Fotos 2026/../-x"} << QByteArray("-x");
    QTest::newRow("a folder that looks like an option, after --") << QStringList{"--", "-x"}
                                                                    << QByteArray("-x");
    QTest::newRow("a folder whose name is not UTF-8")
            << QStringList{"\\344"} << QByteArray("Pr\xE4sentation");
    // With the message box, which the test does not see.
    QTest::newRow("a file: its folder") << QStringList{"Fotos 2026/a.jpg"} << QByteArray("Fotos 2026");
    QTest::newRow("nothing there: the home folder") << QStringList{"nowhere"} << QByteArray("home");
}

// The window starts where it was asked to, or in the home folder; it
// shows the folder it works in, which is the program's working directory.
void TestCommandLine::opensTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, shown);
    ScratchDirectory scratch;
    for (const char *folder : {"home", "Fotos 2026", "-x", "Pr\xE4sentation"})
        MakeDirectory(folder);
    MakeFile("a.txt", 1);
    MakeFile("Fotos 2026/a.jpg", 1);
    QStringList given;
    for (const QString &argument : std::as_const(arguments))
        given << (argument.contains("%1") ? argument.arg(QFile::decodeName(scratch.path())) : argument);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", QString::fromUtf8(scratch.path() + "/home"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QFile::decodeName(scratch.path()));
    if (given == QStringList{"\\344"}) {
        // A name that is not UTF-8 reaches the program as the bytes it is
        // only through a shell: QProcess would pass it on as UTF-8.
        program.start("/bin/sh", {"-c", "exec \"$0\" \"$(printf 'Pr\\344sentation')\"",
                                  QStringLiteral(POMADUX_PROGRAM)});
    } else {
        program.start(QStringLiteral(POMADUX_PROGRAM), given);
    }
    QVERIFY(program.waitForStarted());

    const QByteArray cwd = "/proc/" + QByteArray::number(program.processId()) + "/cwd";
    const QByteArray expected = scratch.path() + '/' + shown;
    const auto workingDirectory = [&] {
        char target[4096];
        const ssize_t length = ::readlink(cwd.constData(), target, sizeof target);
        return length > 0 ? QByteArray(target, length) : QByteArray();
    };
    // The working directory is the scratch folder until a folder is shown.
    QVERIFY2(QTest::qWaitFor([&] { return workingDirectory() == expected; }, 10000),
             workingDirectory().constData());
    // The window's program keeps running until its window is closed.
    QVERIFY(!program.waitForFinished(500));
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

// Where the system gives it too few threads (ulimit -u), the window would
// wait for ever in Qt's painting: the program says so instead, at once.
void TestCommandLine::tooFewThreads()
{
    if (::geteuid() != 0)
        CANNOT_RUN_HERE("another user's limit on processes needs root to set");
    // A uid of its own: the limit counts every process of the user, and
    // other tests run theirs as nobody meanwhile.
    const uid_t uid = UnusedUid(64800);
    const gid_t gid = UnusedGid(64800);
    // Where that user reaches it.
    QTemporaryDir copies(QDir::tempPath() + "/pomadux-threads-XXXXXX");
    QVERIFY(copies.isValid());
    QCOMPARE(::chmod(QFile::encodeName(copies.path()).constData(), 0755), 0);
    const QString copy = copies.path() + "/pomadux";
    QVERIFY(QFile::copy(QStringLiteral(POMADUX_PROGRAM), copy));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setChildProcessModifier([uid, gid] {
        const rlimit three{3, 3};
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0
            || ::setrlimit(RLIMIT_NPROC, &three) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(100);
    });
    program.start(copy, {"/"});
    QVERIFY(program.waitForFinished(30'000));

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
             QString::fromUtf8("pomadux: Das System gibt Pomadux nicht genug Threads für sein Fenster "
                               "(ulimit -u). Ohne Fenster schreibt pomadux --write die Seite auch mit "
                               "weniger.\n"));
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
