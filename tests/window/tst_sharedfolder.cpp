// The page in a folder a team shares: alice's page, and bob, root or alice
// herself presses "Go!". The page keeps its owner, group, permission bits,
// ACL entries and hard links, so the team and the web server can still
// read it; and while it is being written, nobody else can read the new
// page of a private one. Played out as real users (unused uids and gids,
// no accounts); needs root to become them.

#include "cannotrunhere.h"
#include "faultydisk.h"
#include "formdriver.h"
#include "indexpage.h"
#include "otheruser.h"
#include "pagefile.h"
#include "scratchdirectory.h"
#include "sharemount.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstring>
#include <optional>
#include <sys/xattr.h>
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

// What makes the page readable and writable by whom.
struct PageSnapshot
{
    uid_t owner;
    gid_t group;
    mode_t mode;
    QString acl;
    QString attributes;
    ino_t inode;

    bool operator==(const PageSnapshot &other) const
    {
        return owner == other.owner && group == other.group && mode == other.mode
                && acl == other.acl && attributes == other.attributes;
    }
};

PageSnapshot SnapshotOf(const QByteArray &path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    const QString name = QString::fromUtf8(path);
    return {status.st_uid, status.st_gid, mode_t(status.st_mode & 07777),
            Run("getfacl", {"-n", "-c", name}),
            Run("getfattr", {"-d", "-m", "^user\\.", "--absolute-names", name}), status.st_ino};
}

char *toString(const PageSnapshot &snapshot)
{
    return QTest::toString(QStringLiteral("%1:%2 %3, ACL [%4], attributes [%5]")
                                   .arg(snapshot.owner)
                                   .arg(snapshot.group)
                                   .arg(snapshot.mode, 4, 8, QLatin1Char('0'))
                                   .arg(QString(snapshot.acl).replace('\n', ' '),
                                        QString(snapshot.attributes).replace('\n', ' ')));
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
    void fullDiskKeepsThePageOfAnother_data();
    void fullDiskKeepsThePageOfAnother();
    void swappedPageGivesNothingAway();

private:
    QByteArray page() const { return m_shared + "/index.html"; }
    // Whether the web server and somebody from outside the team can read it.
    QList<bool> Readers(const QString &path) const
    {
        QList<bool> readers;
        for (const UserIdentity &user : {m_web, m_outsider})
            readers << (RunCommandAs(user, {"sh", "-c", "cat \"$0\" >/dev/null 2>&1", path}) == 0);
        return readers;
    }

    UserIdentity m_alice, m_bob, m_web, m_outsider;
    UserIdentity m_root{0, 0, {}};
    gid_t m_team = 0;
    std::filesystem::path m_base;
    QByteArray m_shared;
};

void TestSharedFolder::initTestCase()
{
    if (::geteuid() != 0)
        CANNOT_RUN_HERE("acting as several users needs root");
    m_team = UnusedGid(64100);
    const uid_t alice = UnusedUid(64100);
    m_alice = {alice, UnusedGid(m_team + 1), {m_team}};
    m_bob = {UnusedUid(alice + 1), UnusedGid(m_alice.gid + 1), {m_team}};
    m_web = {UnusedUid(m_bob.uid + 1), UnusedGid(m_bob.gid + 1), {m_team}};
    m_outsider = {UnusedUid(m_web.uid + 1), UnusedGid(m_web.gid + 1), {}};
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
    // What the page and its folder have: "acl" (user:web:r-- on the page),
    // "hard link" (a second name), "default acl" (the folder gives new
    // files user:web:r--), "mode 0640", "group web" (the page's group is
    // web's, which alice is not in; mode 0640), "group root" (mode 0640),
    // "attribute" (user.note on the page), "unwritable folder", "mode
    // 4770" (set-user-ID too), "write-only" (mode 0220: alice may write her
    // page but not read it, nor so its attributes: a new file cannot take
    // them over, and in place the old page could not be kept first, so it
    // is refused and stays as it is), "no page" (a brand-new page gets what
    // a file that the presser makes there gets).
    QTest::addColumn<QStringList>("setup");

    QTest::newRow("bob presses Go! on alice's page") << "bob" << QStringList();
    QTest::newRow("bob, the page with an ACL entry for the web server") << "bob" << QStringList{"acl"};
    QTest::newRow("bob, the page with a second name") << "bob" << QStringList{"hard link"};
    QTest::newRow("root presses Go! on alice's page") << "root" << QStringList{"acl", "attribute"};
    QTest::newRow("alice presses Go! on her own page") << "alice" << QStringList{"acl", "attribute"};
    QTest::newRow("alice, her page without ACL in a folder with a default ACL")
            << "alice" << QStringList{"default acl", "mode 0640"};
    QTest::newRow("alice, her page of a group she is not in") << "alice" << QStringList{"group web"};
    QTest::newRow("alice, her page of group root") << "alice" << QStringList{"group root"};
    QTest::newRow("alice, her page in a folder she may not write")
            << "alice" << QStringList{"unwritable folder", "attribute"};
    QTest::newRow("bob, alice's page in a folder with a default ACL")
            << "bob" << QStringList{"default acl", "attribute"};
    QTest::newRow("alice, her set-user-ID page") << "alice" << QStringList{"mode 4770"};
    QTest::newRow("alice, her page she may only write") << "alice" << QStringList{"write-only", "attribute"};
    QTest::newRow("alice, a brand-new page in a folder with a default ACL")
            << "alice" << QStringList{"no page", "default acl"};
    QTest::newRow("alice, a brand-new page") << "alice" << QStringList{"no page"};
}

// Whoever presses "Go!", the page keeps its owner, group, permission bits,
// ACL and user attributes exactly, and so exactly who can read it: the web
// server, the team, somebody from outside.
void TestSharedFolder::pageKeepsItsPeople()
{
    QFETCH(QString, presser);
    QFETCH(QStringList, setup);
    const QString path = QString::fromUtf8(page());
    if (setup.contains("acl") || setup.contains("default acl")) {
        const bool set = setup.contains("acl")
                ? QProcess::execute("setfacl", {"-m", QStringLiteral("u:%1:r--").arg(m_web.uid), path}) == 0
                : QProcess::execute("setfacl", {"-d", "-m", QStringLiteral("u:%1:r--").arg(m_web.uid),
                                                QString::fromUtf8(m_shared)}) == 0;
        if (!set)
            CANNOT_RUN_HERE("no ACLs here (needs Debian's acl package and a file system with ACLs)");
    }
    if (setup.contains("attribute")
        && QProcess::execute("setfattr", {"-n", "user.note", "-v", "kept", path}) != 0)
        CANNOT_RUN_HERE("no user attributes here (needs Debian's attr package and a file system with them)");
    if (setup.contains("group web") || setup.contains("group root")) {
        QCOMPARE(::chown(page().constData(), -1, setup.contains("group web") ? m_web.gid : 0), 0);
        QCOMPARE(::chmod(page().constData(), 0640), 0);
    }
    if (setup.contains("mode 0640"))
        QCOMPARE(::chmod(page().constData(), 0640), 0);
    if (setup.contains("mode 4770"))
        QCOMPARE(::chmod(page().constData(), 04770), 0);
    if (setup.contains("write-only"))
        QCOMPARE(::chmod(page().constData(), 0220), 0);
    const QByteArray secondName = m_shared + "/index-copy.html";
    if (setup.contains("hard link"))
        QCOMPARE(::link(page().constData(), secondName.constData()), 0);
    if (setup.contains("unwritable folder"))
        QCOMPARE(::chmod(m_shared.constData(), 0555), 0);
    const UserIdentity &user = presser == "bob" ? m_bob : presser == "alice" ? m_alice : m_root;
    if (setup.contains("no page")) {
        QCOMPARE(::unlink(page().constData()), 0);
        QCOMPARE(RunCommandAs(user, {"touch", path}), 0);
    }
    const PageSnapshot before = SnapshotOf(page());
    const QList<bool> readersBefore = Readers(path);
    if (setup.contains("no page"))
        QCOMPARE(::unlink(page().constData()), 0);

    const bool refused = setup.contains("write-only");
    QCOMPARE(RunThisProgramAs(user, {"--press-go-in", QString::fromUtf8(m_shared)}),
             refused ? PageRefused : PageWritten);

    const QByteArray content = ReadWholeFile(page());
    if (refused)
        QCOMPARE(content, "alice's old page");
    else
        QVERIFY(content.startsWith("<!DOCTYPE") && content.contains("<a href=\"b.txt\">"));
    QCOMPARE(SnapshotOf(page()), before);
    QCOMPARE(Readers(path), readersBefore);
    // alice can still change it.
    QCOMPARE(RunCommandAs(m_alice, {"test", "-w", path}), 0);
    if (setup.contains("hard link")) {
        QCOMPARE(SnapshotOf(page()).inode, before.inode);
        QCOMPARE(ReadWholeFile(secondName), content);
    }
    // Nothing else came or stayed.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(m_shared.toStdString()), {}),
             setup.contains("hard link") ? 4 : 3);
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

void TestSharedFolder::fullDiskKeepsThePageOfAnother_data()
{
    QTest::addColumn<bool>("throughFuse");
    QTest::newRow("tmpfs, which reserves room") << false;
    QTest::newRow("FUSE, which cannot reserve room") << true;
}

// Bob rewrites alice's page in place, but the disk has no room for the new
// one: her page stays as it was, byte for byte, and bob is told. Where the
// file system cannot reserve the room first, as many shares cannot, the
// old bytes go back.
void TestSharedFolder::fullDiskKeepsThePageOfAnother()
{
    QFETCH(bool, throughFuse);
    const QByteArray diskPath = throughFuse ? QByteArray::fromStdString((m_base / "disk").native())
                                            : m_shared;
    if (throughFuse) {
        QCOMPARE(::mkdir(diskPath.constData(), 0775), 0);
        std::filesystem::remove_all(m_shared.toStdString() + "/a.txt");
        std::filesystem::remove_all(m_shared.toStdString() + "/b.txt");
        std::filesystem::remove_all(m_shared.toStdString() + "/index.html");
    }
    const SmallDisk disk(diskPath, 64);
    if (!disk.isMounted())
        CANNOT_RUN_HERE("mounting a small tmpfs needs root");
    QCOMPARE(::chown(diskPath.constData(), 0, m_team), 0);
    QCOMPARE(::chmod(diskPath.constData(), 0775), 0);
    QVERIFY(QDir::setCurrent(QString::fromUtf8(diskPath)));
    for (int i = 0; i < 300; ++i)
        MakeFile("a file with a rather long name, to make a large page, number " + QByteArray::number(i), 0);
    const QByteArray oldPage = "alice's old page, " + QByteArray(3000, 'x');
    MakeFileWith("index.html", oldPage);
    QCOMPARE(::chown("index.html", m_alice.uid, m_team), 0);
    QCOMPARE(::chmod("index.html", 0660), 0);
    QVERIFY(QDir::setCurrent("/"));
    std::optional<ShareMount> share;
    if (throughFuse) {
        share.emplace(diskPath, m_shared, ShareMount::Options{.allowOther = true});
        REQUIRE_MOUNTED(*share);
    }

    QCOMPARE(RunThisProgramAs(m_bob, {"--press-go-in", QString::fromUtf8(m_shared)}), DiskFull);

    QCOMPARE(ReadWholeFile(page()), oldPage);
    struct stat after {};
    QCOMPARE(::stat(page().constData(), &after), 0);
    QCOMPARE(after.st_uid, m_alice.uid);
    QCOMPARE(after.st_gid, m_team);
    QCOMPARE(after.st_mode & 07777, mode_t(0660));
}

// The ACL entries of a user in an ACL's value as the kernel keeps it.
bool AclNamesUser(const QByteArray &value, uid_t user)
{
    // A header of 4 bytes, then entries of tag (2 bytes), permissions (2)
    // and id (4); ACL_USER is 2.
    for (qsizetype at = 4; at + 8 <= value.size(); at += 8) {
        quint16 tag = 0;
        quint32 id = 0;
        std::memcpy(&tag, value.constData() + at, 2);
        std::memcpy(&id, value.constData() + at + 4, 4);
        if (tag == 2 && id == user)
            return true;
    }
    return false;
}

// Whether the file open as `fd` has any of what mallory's file has.
bool HasMallorysMarks(int fd, uid_t mallory)
{
    char value[1024];
    const ssize_t acl = ::fgetxattr(fd, "system.posix_acl_access", value, sizeof value);
    return (acl > 0 && AclNamesUser(QByteArray(value, int(acl)), mallory))
            || ::fgetxattr(fd, "user.injected", value, sizeof value) >= 0;
}

// As bob: swaps alice's page for a file of his, with an ACL entry for
// mallory and an attribute of his, and back, again and again until `stop`
// is closed; looks at each of alice's pages he takes away. Returns 0, or 1
// where one of them had his marks.
int SwapPagesAs(const UserIdentity &bob, const QByteArray &folder, uid_t mallory, int stop)
{
    const gid_t groups[] = {bob.groups.value(0, bob.gid)};
    if (::setgroups(1, groups) != 0 || ::setresgid(bob.gid, bob.gid, bob.gid) != 0
        || ::setresuid(bob.uid, bob.uid, bob.uid) != 0 || ::chdir(folder.constData()) != 0)
        return 100;
    pollfd stopped{stop, POLLIN, 0};
    while (::poll(&stopped, 1, 0) == 0) {
        ::link("bobs", ".swap");
        if (::link("index.html", ".saved") != 0) {
            ::unlink(".swap");
            continue;
        }
        ::rename(".swap", "index.html");
        const int saved = ::open(".saved", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat status {};
        const bool marked = saved >= 0 && ::fstat(saved, &status) == 0
                && status.st_uid != bob.uid && HasMallorysMarks(saved, mallory);
        if (saved >= 0)
            ::close(saved);
        ::rename(".saved", "index.html");
        if (marked)
            return 1;
    }
    return 0;
}

// Bob keeps swapping alice's page for a file of his, with an ACL entry for
// mallory and an attribute of his, and back, while alice presses "Go!"
// again and again: her page never takes on anything of his file.
void TestSharedFolder::swappedPageGivesNothingAway()
{
    const QString bobs = QString::fromUtf8(m_shared + "/bobs");
    MakeFileWith(m_shared + "/bobs", "bob's file");
    QCOMPARE(::chown((m_shared + "/bobs").constData(), m_bob.uid, m_bob.gid), 0);
    QCOMPARE(::chmod((m_shared + "/bobs").constData(), 0666), 0);
    if (QProcess::execute("setfacl", {"-m", QStringLiteral("u:%1:rw-").arg(m_outsider.uid), bobs}) != 0
        || QProcess::execute("setfattr", {"-n", "user.injected", "-v", "bob", bobs}) != 0)
        CANNOT_RUN_HERE("no ACLs or user attributes here (needs Debian's acl and attr packages and a "
                        "file system with both)");
    const PageSnapshot before = SnapshotOf(page());

    int stop[2];
    QCOMPARE(::pipe(stop), 0);
    const pid_t swapper = ::fork();
    if (swapper == 0) {
        ::close(stop[1]);
        ::_exit(SwapPagesAs(m_bob, m_shared, m_outsider.uid, stop[0]));
    }
    ::close(stop[0]);
    const pid_t presser = ::fork();
    if (presser == 0) {
        const gid_t groups[] = {m_team};
        if (::setgroups(1, groups) != 0 || ::setresgid(m_alice.gid, m_alice.gid, m_alice.gid) != 0
            || ::setresuid(m_alice.uid, m_alice.uid, m_alice.uid) != 0)
            ::_exit(100);
        PageLines lines;
        BuildIndexPage("Seite", "", {"a.txt", "b.txt"}, {100, 3000}, lines);
        const HeldFolder folder(m_shared);
        int written = 0;
        for (int go = 0; go < 300; ++go) {
            try {
                SavePageLines(lines, folder.fd(), "index.html");
                ++written;
            } catch (const Failed &) {
            }
        }
        ::_exit(written > 0 ? 0 : 101);
    }
    int status = 0;
    QCOMPARE(::waitpid(presser, &status, 0), presser);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    ::close(stop[1]);
    QCOMPARE(::waitpid(swapper, &status, 0), swapper);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // no page of alice's had bob's marks

    const PageSnapshot after = SnapshotOf(page());
    QCOMPARE(after, before);
    QVERIFY(!after.acl.contains(QString::number(m_outsider.uid)));
    QVERIFY(!after.attributes.contains("injected"));
}

int main(int argc, char **argv)
{
    return RunTestsOrPressGo<TestSharedFolder>(argc, argv);
}

#include "tst_sharedfolder.moc"
