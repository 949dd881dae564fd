// A refresh of the folder shown reads only what changed, and its lists end
// byte for byte as a fresh reading gives them. On a local disk the kernel
// reports each change (FolderWatch): another process changes the folder
// while it is shown, and the refresh looks up those names alone, or reads
// the folder whole where the watch lost changes. On a FUSE mirror the
// kernel sees nothing of what the server changes: a return to the window
// compares the folder's stamp, and reads only where it changed or cannot
// prove it did not. FUSE must mount under CI.

#include "browsermove.h"
#include "directorylisting.h"
#include "directorylistmodel.h"
#include "filebrowser.h"
#include "filenamelistmodel.h"
#include "otheruser.h"
#include "scratchdirectory.h"
#include "sharemount.h"
#include "stepfollowing.h"
#include "wording.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <utility>
#include <fcntl.h>
#include <memory>
#include <csignal>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

namespace {

// Follows every step to its end and keeps what its dialog said then:
// which step it was and how many entries it read or looked up.
class RecordingFollower : public StepFollowing
{
public:
    QStringList said;
    bool cancelNext = false; // as the person does at once

protected:
    void followStep(Followed step, StateOf state, QObject *receiver, std::function<void()> ended) override
    {
        if (std::exchange(cancelNext, false) && step.cancel()) {
            said << QStringLiteral("cancelled");
            QMetaObject::invokeMethod(receiver, ended, Qt::QueuedConnection);
            return;
        }
        WhenEnded(step, receiver, [this, state, ended] {
            said << state(false).text.section(u'\n', 1);
            ended();
        });
    }
};

// What the dialog of a refresh that looked up `count` changed names says.
QString LookedUp(qsizetype count)
{
    return ChangesCheckedText(count, count);
}

// What the dialog of a reading of the whole sample folder says: its two
// links are looked up.
QString ReadWhole()
{
    return EntriesCheckedText(2, 2);
}

// Runs `command` in `directory` as another process would change it.
void RunShell(const QByteArray &directory, const QString &command)
{
    QProcess shell;
    shell.setWorkingDirectory(QFile::decodeName(directory));
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-ec"), command});
    QVERIFY(shell.waitForFinished(120'000));
    QVERIFY2(shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0,
             shell.readAllStandardError().constData());
}

// Kept as the page output's leftovers are.
bool KeepLeftover(QByteArrayView name)
{
    return name.startsWith(".index.html.");
}

QList<QByteArray> Sorted(QList<QByteArray> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

int MostQueuedEvents()
{
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    return limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt() : 16384;
}

void SetModifiedAgo(const QByteArray &path, int seconds)
{
    struct stat status {};
    QCOMPARE(::stat(path.constData(), &status), 0);
    const timespec times[2]{status.st_atim, {status.st_mtim.tv_sec - seconds, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
}

} // namespace

class TestWatchedFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void changedWhileShown_data();
    void changedWhileShown();
    void cancelledReadingIsNotTrusted();
    void folderGoneWhileShown_data();
    void folderGoneWhileShown();
    void shareChangedOnServer_data();
    void shareChangedOnServer();
    void writtenHereIsListedWhereTheStampStays();
    void withoutInotifyAReturnReadsWhole();

private:
    QByteArray at(const QByteArray &relative) const { return m_root->path() + '/' + relative; }
    // The browser's lists against a fresh reading of the folder it shows.
    void compareWithFreshReading();

    std::unique_ptr<ScratchDirectory> m_root;
    RecordingFollower m_waiting;
    std::unique_ptr<FileBrowser> m_browser;
};

void TestWatchedFolder::init()
{
    m_root = std::make_unique<ScratchDirectory>();
    MakeDirectory("shown");
    MakeDirectory("elsewhere");
    MakeFile("shown/a.txt", 1);
    MakeFile("shown/B.txt", 1);
    MakeFile("shown/Bild 10.jpg", 1);
    MakeFile("shown/Bild 2.jpg", 1);
    MakeFile("shown/\xC3\xA4pfel.txt", 1);
    MakeFile("shown/bad\xFF.txt", 1);
    MakeFile("shown/.index.html.old", 1);
    MakeFile("shown/.hidden", 1);
    MakeDirectory("shown/docs");
    MakeDirectory("shown/Zeug");
    MakeFile("elsewhere/target.txt", 1);
    MakeDirectory("elsewhere/target-dir");
    MakeFile("elsewhere/incoming.txt", 1);
    MakeSymlink("../elsewhere/target.txt", "shown/link to file");
    MakeSymlink("../elsewhere/target-dir", "shown/link to dir");
    m_waiting.said.clear();
    m_browser = std::make_unique<FileBrowser>([] { return QList<QByteArray>{"/"}; }, KeepLeftover,
                                              m_waiting);
    Move(*m_browser, &FileBrowser::start, at("shown"));
}

void TestWatchedFolder::cleanup()
{
    m_browser.reset();
    m_root.reset();
}

void TestWatchedFolder::compareWithFreshReading()
{
    const DirectoryListing fresh = DirectoryReading(m_browser->directory(), KeepLeftover).read();
    QCOMPARE(m_browser->files()->names(), fresh.files);
    QCOMPARE(m_browser->directories()->subdirectories(), fresh.subdirectories);
    // Kept in the order they came, which the kernel chooses.
    QCOMPARE(Sorted(m_browser->shownFolder().hiddenKept), Sorted(fresh.hiddenKept));
}

void TestWatchedFolder::changedWhileShown_data()
{
    QTest::addColumn<QString>("change"); // run in the folder shown
    QTest::addColumn<QString>("refresh"); // what the refresh's dialog said at its end
    QTest::addColumn<int>("links"); // in the folder after the change

    // The two links are looked up again whatever changed.
    QTest::newRow("nothing") << ":" << LookedUp(2) << 2;
    QTest::newRow("file created") << ": > 'Bild 3.jpg'" << LookedUp(3) << 2;
    QTest::newRow("directory created") << "mkdir 'Bild 3'" << LookedUp(3) << 2;
    QTest::newRow("file deleted") << "rm a.txt" << LookedUp(3) << 2;
    QTest::newRow("directory deleted") << "rmdir docs" << LookedUp(3) << 2;
    QTest::newRow("renamed within") << "mv a.txt 'Bild 11.jpg'" << LookedUp(4) << 2;
    QTest::newRow("renamed out") << "mv B.txt ../elsewhere/" << LookedUp(3) << 2;
    QTest::newRow("renamed in") << "mv ../elsewhere/incoming.txt ." << LookedUp(3) << 2;
    QTest::newRow("file replaced by a directory") << "rm a.txt; mkdir a.txt" << LookedUp(3) << 2;
    QTest::newRow("directory replaced by a file") << "rmdir Zeug; : > Zeug" << LookedUp(3) << 2;
    QTest::newRow("file replaced by a FIFO") << "rm a.txt; mkfifo a.txt" << LookedUp(3) << 2;
    QTest::newRow("name not UTF-8") << ": > \"$(printf 'x\\377y')\"" << LookedUp(3) << 2;
    QTest::newRow("link made") << "ln -s docs 'to docs'" << LookedUp(3) << 3;
    QTest::newRow("link removed") << "rm 'link to dir'" << LookedUp(2) << 1;
    QTest::newRow("link's file deleted elsewhere") << "rm ../elsewhere/target.txt" << LookedUp(2) << 2;
    QTest::newRow("link's directory replaced elsewhere")
            << "rmdir ../elsewhere/target-dir; : > ../elsewhere/target-dir" << LookedUp(2) << 2;
    QTest::newRow("leftover of a Go") << ": > .index.html.new; rm .index.html.old" << LookedUp(4) << 2;
    QTest::newRow("hidden name") << ": > .other; rm .hidden" << LookedUp(4) << 2;
    QTest::newRow("the page written over")
            << ": > .index.html.tmp; mv .index.html.tmp index.html" << LookedUp(4) << 2;
    QTest::newRow("made and gone again") << ": > brief; rm brief" << LookedUp(3) << 2;
    QTest::newRow("10,000 files created at once")
            << "i=0; while [ $i -lt 10000 ]; do : > \"Datei $i.txt\"; i=$((i+1)); done"
            << LookedUp(10'002) << 2;
    // More events than the kernel queues: some are dropped, so all is read.
    QTest::newRow("more than the queue holds")
            << QStringLiteral("i=0; while [ $i -lt %1 ]; do : > \"Datei $i.txt\"; i=$((i+1)); done")
                       .arg(MostQueuedEvents() + 100)
            << ReadWhole() << 2;
}

void TestWatchedFolder::changedWhileShown()
{
    QFETCH(QString, change);
    QFETCH(QString, refresh);
    QFETCH(int, links);
    // No event loop runs meanwhile: what the kernel queued is read at the
    // refresh, as after a return to the window.
    RunShell(at("shown"), change);
    QSignalSpy shown(m_browser.get(), &FileBrowser::directoryShown);
    m_waiting.said.clear();

    Move(*m_browser, &FileBrowser::refreshUnlessHanging);

    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().at(0).value<FileBrowser::Shown>(), FileBrowser::Shown::Again);
    QCOMPARE(m_waiting.said, QStringList{refresh});
    compareWithFreshReading();

    // And by F5, with nothing changed since: only the links are looked up.
    m_waiting.said.clear();
    Move(*m_browser, &FileBrowser::refresh);
    QCOMPARE(m_waiting.said, QStringList{LookedUp(links)});
    compareWithFreshReading();
}

// The watch lost changes and the reading that was to catch up is
// cancelled: the lists still lack them, so the next refresh reads whole.
void TestWatchedFolder::cancelledReadingIsNotTrusted()
{
    RunShell(at("shown"),
             QStringLiteral("i=0; while [ $i -lt %1 ]; do : > \"Datei $i.txt\"; i=$((i+1)); done")
                     .arg(MostQueuedEvents() + 100));
    m_waiting.cancelNext = true;
    QCOMPARE(Move(*m_browser, &FileBrowser::refresh)->end, StepEnd::Cancelled);
    RunShell(at("shown"), QStringLiteral(": > later.txt"));
    m_waiting.said.clear();

    Move(*m_browser, &FileBrowser::refresh);

    QCOMPARE(m_waiting.said, QStringList{ReadWhole()});
    compareWithFreshReading();
}

void TestWatchedFolder::folderGoneWhileShown_data()
{
    QTest::addColumn<QString>("change"); // run in the scratch directory
    QTest::addColumn<QByteArray>("nowShown");
    QTest::addColumn<FileBrowser::Shown>("how");
    QTest::addColumn<bool>("error");

    QTest::newRow("moved") << "mv shown moved" << QByteArray("moved") << FileBrowser::Shown::Again
                           << false;
    QTest::newRow("moved, then changed") << "mv shown moved; : > moved/new.txt" << QByteArray("moved")
                                         << FileBrowser::Shown::Again << false;
    QTest::newRow("a folder above renamed")
            << "mkdir above; mv shown above/; mv above over" << QByteArray("over/shown")
            << FileBrowser::Shown::Again << false;
    QTest::newRow("deleted") << "rm -r shown" << QByteArray("") << FileBrowser::Shown::Another << true;
    QTest::newRow("deleted and made again")
            << "rm -r shown; mkdir shown; : > shown/other.txt" << QByteArray("shown")
            << FileBrowser::Shown::Another << true;
}

void TestWatchedFolder::folderGoneWhileShown()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, nowShown);
    QFETCH(FileBrowser::Shown, how);
    QFETCH(bool, error);
    RunShell(m_root->path(), change);
    QSignalSpy shown(m_browser.get(), &FileBrowser::directoryShown);

    const bool failed = Move(*m_browser, &FileBrowser::refreshUnlessHanging)->end == StepEnd::Failed;

    QCOMPARE(failed, error);
    QCOMPARE(m_browser->directory(), nowShown.isEmpty() ? m_root->path() : at(nowShown));
    QCOMPARE(shown.last().at(0).value<FileBrowser::Shown>(), how);
    compareWithFreshReading();
}

void TestWatchedFolder::shareChangedOnServer_data()
{
    QTest::addColumn<QString>("change"); // run in the server's folder
    QTest::addColumn<int>("modifiedAgo"); // seconds, before it is shown
    QTest::addColumn<bool>("byF5");
    QTest::addColumn<bool>("read");

    QTest::newRow("unchanged") << ":" << 3600 << false << false;
    QTest::newRow("file added") << ": > new.txt" << 3600 << false << true;
    QTest::newRow("file deleted") << "rm a.txt" << 3600 << false << true;
    QTest::newRow("directory added") << "mkdir new" << 3600 << false << true;
    // Within the file system's tick of the reading a change may leave the
    // time as it was: such a stamp proves nothing.
    QTest::newRow("unchanged, modified just before") << ":" << 0 << false << true;
    QTest::newRow("file added, modification time set back")
            << "t=$(stat -c %y .); : > new.txt; touch -m -d \"$t\" ." << 3600 << false << true;
    QTest::newRow("unchanged, F5") << ":" << 3600 << true << true;
}

void TestWatchedFolder::shareChangedOnServer()
{
    QFETCH(QString, change);
    QFETCH(int, modifiedAgo);
    QFETCH(bool, byF5);
    QFETCH(bool, read);
    // The browser's working directory is the folder it shows.
    MakeDirectory(at("server"));
    MakeDirectory(at("share"));
    MakeFile(at("server/a.txt"), 1);
    MakeDirectory(at("server/docs"));
    if (modifiedAgo > 0)
        SetModifiedAgo(at("server"), modifiedAgo);
    ShareMount::Options options;
    options.delayMs = 1; // nothing kept by the kernel: each request goes to the server
    options.log = at("requests");
    ShareMount share(at("server"), at("share"), options);
    REQUIRE_MOUNTED(share);
    Move(*m_browser, &FileBrowser::enter, at("share"));
    QCOMPARE(m_browser->files()->names(), QList<QByteArray>{"a.txt"});

    RunShell(at("server"), change);
    QVERIFY(::truncate(at("requests").constData(), 0) == 0);
    QSignalSpy shown(m_browser.get(), &FileBrowser::directoryShown);
    Move(*m_browser, byF5 ? &FileBrowser::refresh : &FileBrowser::refreshUnlessHanging);

    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().at(0).value<FileBrowser::Shown>(), FileBrowser::Shown::Again);
    QFile log(QFile::decodeName(at("requests")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray requests = log.readAll();
    if (read) {
        QVERIFY2(requests.contains("readdir /"), requests.constData());
    } else {
        // One round trip: the folder's attributes.
        QCOMPARE(requests, QByteArray("getattr /\n"));
    }
    compareWithFreshReading();
}

// On a share whose folders keep their times whatever changes in them, a
// return after the program wrote a page there lists that page: what it
// wrote is looked up, the folder not read.
void TestWatchedFolder::writtenHereIsListedWhereTheStampStays()
{
    MakeDirectory(at("server"));
    MakeDirectory(at("share"));
    MakeFile(at("server/a.txt"), 1);
    SetModifiedAgo(at("server"), 3600);
    ShareMount::Options options;
    options.delayMs = 1;
    options.fixedFolderTimes = true;
    options.log = at("requests");
    ShareMount share(at("server"), at("share"), options);
    REQUIRE_MOUNTED(share);
    Move(*m_browser, &FileBrowser::enter, at("share"));
    QCOMPARE(m_browser->files()->names(), QList<QByteArray>{"a.txt"});

    MakeFileWith(at("share/index.html"), "the page"); // as a Go writes it
    m_browser->noteWritten("index.html");
    QVERIFY(::truncate(at("requests").constData(), 0) == 0);
    Move(*m_browser, &FileBrowser::refreshUnlessHanging);

    QCOMPARE(m_browser->files()->names(), QList<QByteArray>({"a.txt", "index.html"}));
    QFile log(QFile::decodeName(at("requests")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray requests = log.readAll();
    QVERIFY2(!requests.contains("readdir"), requests.constData());
    compareWithFreshReading();
}

namespace {

// Run as a user whose inotify instances other programs have used up: a
// return reads the folder whole, and so sees that a link's target went
// elsewhere, which no entry of the folder tells. 0 where it does.
int ReturnWithoutInotify(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QByteArray root = argv[2];
    const int probe = ::inotify_init1(IN_CLOEXEC);
    if (probe >= 0 || errno != EMFILE)
        return 3; // not used up
    // Long unchanged: its stamp would prove that no entry changed.
    const timespec anHourAgo[2]{{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    if (::utimensat(AT_FDCWD, (root + "/shown").constData(), anHourAgo, 0) != 0)
        return 6;
    RecordingFollower steps;
    FileBrowser browser([] { return QList<QByteArray>{"/"}; }, KeepLeftover, steps);
    Move(browser, &FileBrowser::start, root + "/shown");
    if (!browser.files()->names().contains("link to file"))
        return 4;
    if (::unlink((root + "/elsewhere/target.txt").constData()) != 0)
        return 5;
    Move(browser, &FileBrowser::refreshUnlessHanging);
    return browser.files()->names().contains("link to file") ? 1 : 0;
}

} // namespace

void TestWatchedFolder::withoutInotifyAReturnReadsWhole()
{
    if (::geteuid() != 0)
        CANNOT_RUN_HERE("using up another user's inotify instances needs root");
    const UserIdentity user{UnusedUid(64700), UnusedGid(64700), {}};
    QCOMPARE(::chmod(m_root->path().constData(), 0755), 0);
    RunShell(m_root->path(), QStringLiteral("chown -R %1:%2 shown elsewhere").arg(user.uid).arg(user.gid));
    // Another program of the user holds every inotify instance he may have.
    int ready[2];
    QCOMPARE(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const rlimit files{65536, 65536};
        ::setrlimit(RLIMIT_NOFILE, &files);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0
            || ::setresuid(user.uid, user.uid, user.uid) != 0)
            ::_exit(1);
        while (::inotify_init1(IN_CLOEXEC) >= 0) {
        }
        const char used = errno == EMFILE ? 'y' : 'n';
        [[maybe_unused]] const ssize_t told = ::write(ready[1], &used, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char used = 0;
    QCOMPARE(::read(ready[0], &used, 1), 1);
    ::close(ready[0]);
    const auto endHolder = qScopeGuard([holder] {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    });
    QCOMPARE(used, 'y');

    QCOMPARE(RunThisProgramAs(user, {"--return-without-inotify", QFile::decodeName(m_root->path())}), 0);
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--return-without-inotify") == 0)
        return ReturnWithoutInotify(argc, argv);
    QCoreApplication application(argc, argv);
    TestWatchedFolder test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_watchedfolder.moc"
