// The launcher entry as the desktop uses it: Pomadux installed into a prefix
// of its own, its entry made known as a package's is (the prefix's share on
// XDG_DATA_DIRS, update-desktop-database), then asked for by GIO - the
// programs it registers for a folder are what file managers offer under
// "Öffnen mit" - and started through it, as a file manager starts it for a
// folder, on a desktop of its own: the window shows that folder.

#include "desktopsession.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QByteArray entryName = POMADUX_APP_ID ".desktop";
const QString windowTitle = QStringLiteral("^Pomadux ");

// The programs `gio mime` lists as registered for `type`.
QList<QByteArray> RegisteredFor(const QByteArray &gioOutput)
{
    QList<QByteArray> registered;
    bool inList = false;
    for (const QByteArray &line : gioOutput.split('\n')) {
        if (!line.startsWith('\t'))
            inList = line == "Registered applications:";
        else if (inList)
            registered << line.trimmed();
    }
    return registered;
}

} // namespace

class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void offeredForFolders_data();
    void offeredForFolders();
    void launchedForAFolder_data();
    void launchedForAFolder();

private:
    QByteArray prefix() const { return m_session->path("prefix"); }
    // This desktop's environment with the installed entry known, and its
    // program first on PATH after the fake xdg-open.
    QProcessEnvironment installedEnvironment() const;

    std::unique_ptr<DesktopSession> m_session;
};

void TestLauncher::initTestCase()
{
    // The program gio starts leaves gio behind: it comes to this program,
    // which can then end it and wait for it.
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    m_session = std::make_unique<DesktopSession>();
    if (!m_session->trouble().isEmpty())
        CANNOT_RUN_HERE(m_session->trouble());

    QVERIFY(m_session->run({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix()}, "install.out",
                           m_session->environment()));
    QVERIFY(QFile::exists(QFile::decodeName(prefix() + "/bin/pomadux")));
    QVERIFY(m_session->run({"update-desktop-database", prefix() + "/share/applications"},
                           "update-desktop-database.out", m_session->environment()));
    // What update-desktop-database wrote for GIO: the entry for folders.
    const QByteArray cache = BytesOrNone(prefix() + "/share/applications/mimeinfo.cache");
    QVERIFY2(cache.contains("\ninode/directory=" + entryName + ';'), cache.constData());

    for (const char *folder : {"Fotos", "Fotos 2026", "Pr\xE4sentation"})
        MakeDirectory(m_session->path(folder));
}

void TestLauncher::cleanupTestCase()
{
    m_session.reset();
}

QProcessEnvironment TestLauncher::installedEnvironment() const
{
    QProcessEnvironment environment = m_session->environment();
    environment.insert("XDG_DATA_DIRS", QFile::decodeName(prefix() + "/share") + ":/usr/local/share:/usr/share");
    environment.insert("PATH", QFile::decodeName(m_session->path("bin") + ':' + prefix() + "/bin:")
                                       + QProcessEnvironment::systemEnvironment().value("PATH"));
    return environment;
}

void TestLauncher::offeredForFolders_data()
{
    QTest::addColumn<bool>("installed"); // the prefix's share on XDG_DATA_DIRS
    QTest::newRow("the installed entry known") << true;
    // GIO reads no entry but those of the data folders: this desktop sees
    // Pomadux only through the installed one, unless the system has it.
    QTest::newRow("the system's entries alone") << false;
}

void TestLauncher::offeredForFolders()
{
    QFETCH(bool, installed);
    QProcessEnvironment environment = installedEnvironment();
    if (!installed)
        environment.insert("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    const std::optional<QByteArray> answer = m_session->run({"gio", "mime", "inode/directory"}, "gio-mime.out", environment);
    QVERIFY(answer);
    const bool expected = installed
            || QFile::exists(QString::fromLatin1("/usr/share/applications/" + entryName))
            || QFile::exists(QString::fromLatin1("/usr/local/share/applications/" + entryName));
    QVERIFY2(RegisteredFor(*answer).contains(entryName) == expected, answer->constData());
}

void TestLauncher::launchedForAFolder_data()
{
    QTest::addColumn<QByteArray>("folder"); // in the scratch folder
    QTest::newRow("a folder") << QByteArray("Fotos");
    QTest::newRow("a folder whose path has a space") << QByteArray("Fotos 2026");
    QTest::newRow("a folder whose name is not UTF-8") << QByteArray("Pr\xE4sentation");
}

// As the file manager's "Öffnen mit" does: the entry launched with the
// folder, the window shows it.
void TestLauncher::launchedForAFolder()
{
    QFETCH(QByteArray, folder);
    const QByteArray entry = prefix() + "/share/applications/" + entryName;
    const QByteArray path = m_session->path(folder);
    QVERIFY(m_session->run({"gio", "launch", entry, path}, "gio-launch.out", installedEnvironment()));

    const QByteArray window = m_session->waitForWindow(windowTitle);
    QVERIFY2(!window.isEmpty(), BytesOrNone(m_session->path("gio-launch.out")).constData());
    const std::optional<QByteArray> pidText = m_session->xdotool({"getwindowpid", QString::fromLatin1(window)});
    QVERIFY(pidText);
    const pid_t pid = pidText->trimmed().toInt();
    QVERIFY(pid > 0);
    const auto ended = qScopeGuard([&] {
        EndProcess(pid);
        QVERIFY(m_session->waitUntilNoWindow(windowTitle));
    });

    // It is the installed program, started as the entry's Exec line says,
    // with the folder's path as %f gives it. GIO of Debian 13 names the
    // program by its whole path, that of Debian 12 as the line does.
    QCOMPARE(ExecutableOf(pid), prefix() + "/bin/pomadux");
    const QList<QByteArray> arguments = CommandLineOf(pid);
    QCOMPARE(arguments.size(), 2);
    QVERIFY2(arguments.first() == "pomadux" || arguments.first() == prefix() + "/bin/pomadux",
             arguments.first().constData());
    QCOMPARE(arguments.last(), path);
    // The folder shown is the program's working directory.
    QVERIFY2(QTest::qWaitFor([&] { return WorkingDirectoryOf(pid) == path; }, 30'000),
             WorkingDirectoryOf(pid).constData());
    QCOMPARE(m_session->opened(), QByteArray("none"));
}

int main(int argc, char **argv)
{
    return RunTestInsideAccessibilitySession<TestLauncher>(
            argc, argv, {"openbox", "xdotool", "gio", "update-desktop-database"});
}

#include "tst_launcher.moc"
