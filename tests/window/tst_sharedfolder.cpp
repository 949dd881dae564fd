// The page in a folder a team shares: alice's page, and bob, root or alice
// herself presses "Go!". The page keeps its owner, group, permission bits,
// ACL entries and hard links, so the team and the web server can still
// read it; and while it is being written, nobody else can read the new
// page of a private one. Played out as real users (unused uids and gids,
// no accounts); needs root to become them.

#include "faultydisk.h"
#include "formdriver.h"
#include "indexpage.h"
#include "otheruser.h"
#include "pagefile.h"
#include "scratchdirectory.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <filesystem>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Watches `directory` as `user` until `stop` is closed, and opens every
// file that appears in it as soon as it appears; returns how many it could
// open for reading.
int OpenWhatAppearsAs(const UserIdentity &user, const QByteArray &directory, int stop)
{
    const gid_t groups[] = {user.groups.value(0, user.gid)};
    if (::setgroups(1, groups) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0
        || ::setresuid(user.uid, user.uid, user.uid) != 0)
        return 100;
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, directory.constData(), IN_CREATE | IN_MOVED_TO | IN_MODIFY) < 0)
        return 101;
    int opened = 0;
    for (;;) {
        pollfd ready[] = {{watch, POLLIN, 0}, {stop, POLLIN, 0}};
        ::poll(ready, 2, 1000);
        if (ready[1].revents)
            return opened;
        alignas(inotify_event) char buffer[8192];
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0) {
                const QByteArray path = directory + '/' + event->name;
                const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) {
                    ++opened;
                    ::close(fd);
                }
            }
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
}

} // namespace

class TestSharedFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pageKeepsItsPeople_data();
    void pageKeepsItsPeople();
    void privatePageNeverReadableInBetween();
    void fullDiskKeepsThePageOfAnother();

private:
    QByteArray page() const { return m_shared + "/index.html"; }

    UserIdentity m_alice, m_bob, m_web;
    UserIdentity m_root{0, 0, {}};
    gid_t m_team = 0;
    std::filesystem::path m_base;
    QByteArray m_shared;
};

void TestSharedFolder::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("acting as several users needs root");
    m_team = UnusedGid(64100);
    const uid_t alice = UnusedUid(64100);
    m_alice = {alice, UnusedGid(m_team + 1), {m_team}};
    m_bob = {UnusedUid(alice + 1), UnusedGid(m_alice.gid + 1), {m_team}};
    m_web = {UnusedUid(m_bob.uid + 1), UnusedGid(m_bob.gid + 1), {m_team}};
}

// A folder of the team, group-writable but not setgid, with two files and
// alice's page in it, alice:team 0660.
void TestSharedFolder::init()
{
    std::string base = (std::filesystem::temp_directory_path() / "pomadux-shared-XXXXXX").native();
    QVERIFY(::mkdtemp(base.data()));
    QCOMPARE(::chmod(base.c_str(), 0755), 0);
    m_base = base;
    m_shared = QByteArray::fromStdString((m_base / "shared").native());
    QCOMPARE(::mkdir(m_shared.constData(), 0775), 0);
    QCOMPARE(::chown(m_shared.constData(), 0, m_team), 0);
    QCOMPARE(::chmod(m_shared.constData(), 0775), 0); // whatever the umask
    QVERIFY(QDir::setCurrent(QString::fromUtf8(m_shared)));
    MakeFile("a.txt", 100);
    MakeFile("b.txt", 3000);
    MakeFileWith("index.html", "alice's old page");
    QCOMPARE(::chown("index.html", m_alice.uid, m_team), 0);
    QCOMPARE(::chmod("index.html", 0660), 0);
    QVERIFY(QDir::setCurrent("/"));
}

void TestSharedFolder::cleanup()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_base, ignored);
}

void TestSharedFolder::pageKeepsItsPeople_data()
{
    QTest::addColumn<QString>("presser");
    QTest::addColumn<bool>("withAcl");      // user:web:r-- on the page
    QTest::addColumn<bool>("withHardLink"); // the page has a second name

    QTest::newRow("bob presses Go! on alice's page") << "bob" << false << false;
    QTest::newRow("bob, the page with an ACL entry for the web server") << "bob" << true << false;
    QTest::newRow("bob, the page with a second name") << "bob" << false << true;
    QTest::newRow("root presses Go! on alice's page") << "root" << true << false;
    QTest::newRow("alice presses Go! on her own page") << "alice" << true << false;
}

void TestSharedFolder::pageKeepsItsPeople()
{
    QFETCH(QString, presser);
    QFETCH(bool, withAcl);
    QFETCH(bool, withHardLink);
    const QString path = QString::fromUtf8(page());
    if (withAcl) {
        if (QProcess::execute("setfacl", {"-m", QStringLiteral("u:%1:r--").arg(m_web.uid), path}) != 0)
            QSKIP("no ACLs here (needs Debian's acl package and a file system with ACLs)");
    }
    const QByteArray secondName = m_shared + "/index-copy.html";
    if (withHardLink)
        QCOMPARE(::link(page().constData(), secondName.constData()), 0);
    struct stat before {};
    QCOMPARE(::stat(page().constData(), &before), 0);

    const UserIdentity &user = presser == "bob" ? m_bob : presser == "alice" ? m_alice : m_root;
    QCOMPARE(RunThisProgramAs(user, {"--press-go-in", QString::fromUtf8(m_shared)}), PageWritten);

    struct stat after {};
    QCOMPARE(::lstat(page().constData(), &after), 0);
    QVERIFY(S_ISREG(after.st_mode));
    QCOMPARE(after.st_uid, m_alice.uid);
    QCOMPARE(after.st_gid, m_team);
    QCOMPARE(after.st_mode & 07777, mode_t(0660));
    const QByteArray content = ReadWholeFile(page());
    QVERIFY(content.startsWith("<!DOCTYPE") && content.contains("<a href=\"b.txt\">"));
    // The team and its web server read it; alice can still change it.
    QCOMPARE(RunCommandAs(m_web, {"sh", "-c", "cat \"$0\" >/dev/null", path}), 0);
    QCOMPARE(RunCommandAs(m_alice, {"test", "-w", path}), 0);
    if (withAcl)
        QVERIFY(Run("getfacl", {"-n", path}).contains(QStringLiteral("user:%1:r--").arg(m_web.uid)));
    if (withHardLink) {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(ReadWholeFile(secondName), content);
    }
    // Nothing else came or stayed.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(m_shared.toStdString()), {}),
             withHardLink ? 4 : 3);
}

// The new page of alice's private page (0600) is readable by nobody else
// at any moment: the web server's user watches the folder and opens every
// file the moment it appears, while root presses "Go!" 50 times.
void TestSharedFolder::privatePageNeverReadableInBetween()
{
    QCOMPARE(::chmod(page().constData(), 0600), 0);
    int stop[2];
    QCOMPARE(::pipe(stop), 0);
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::close(stop[1]);
        ::_exit(OpenWhatAppearsAs(m_web, m_shared, stop[0]));
    }
    ::close(stop[0]);
    QTest::qSleep(200); // the watch is set

    QVERIFY(QDir::setCurrent(QString::fromUtf8(m_shared)));
    PageLines lines;
    QList<QByteArray> names;
    for (int i = 0; i < 2000; ++i)
        names << "file number " + QByteArray::number(i);
    BuildIndexPage("Privat", "", names, QList<quint64>(names.size(), 0), lines);
    const HeldFolder folder;
    for (int go = 0; go < 50; ++go)
        SavePageLines(lines, folder.fd(), "index.html");
    QVERIFY(QDir::setCurrent("/"));

    ::close(stop[1]);
    int status = 0;
    QCOMPARE(::waitpid(watcher, &status, 0), watcher);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // files opened by the watcher
    struct stat after {};
    QCOMPARE(::stat(page().constData(), &after), 0);
    QCOMPARE(after.st_mode & 07777, mode_t(0600));
    QCOMPARE(after.st_uid, m_alice.uid);
}

// Bob rewrites alice's page in place, but the disk has no room for the new
// one: her page stays as it was, and bob is told.
void TestSharedFolder::fullDiskKeepsThePageOfAnother()
{
    const SmallDisk disk(m_shared, 64);
    if (!disk.isMounted())
        QSKIP("mounting a small tmpfs needs root");
    QCOMPARE(::chown(m_shared.constData(), 0, m_team), 0);
    QCOMPARE(::chmod(m_shared.constData(), 0775), 0);
    QVERIFY(QDir::setCurrent(QString::fromUtf8(m_shared)));
    for (int i = 0; i < 300; ++i)
        MakeFile("a file with a rather long name, to make a large page, number " + QByteArray::number(i), 0);
    MakeFileWith("index.html", "alice's old page");
    QCOMPARE(::chown("index.html", m_alice.uid, m_team), 0);
    QCOMPARE(::chmod("index.html", 0660), 0);
    QVERIFY(QDir::setCurrent("/"));

    QCOMPARE(RunThisProgramAs(m_bob, {"--press-go-in", QString::fromUtf8(m_shared)}), DiskFull);

    QCOMPARE(ReadWholeFile(page()), "alice's old page");
    struct stat after {};
    QCOMPARE(::stat(page().constData(), &after), 0);
    QCOMPARE(after.st_uid, m_alice.uid);
    QCOMPARE(after.st_size, off_t(16));
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--press-go-in") == 0)
        return PressGoIn(argc, argv, argv[2]);
    QCoreApplication application(argc, argv);
    TestSharedFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedfolder.moc"
