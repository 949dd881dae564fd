// A page rewritten in place, as the program rewrites its user's page in a
// folder the user may not write to (and so another user's page): it ends
// with the old page byte for byte or the new one whole, never a mix, and
// its message says which. The rewrite runs in this program started again
// as an unused uid; every call that can fail after the first byte is made
// to fail there by a preloaded shim (faultshim.cpp), while a file size
// limit, a full Btrfs and a second Go at the same moment fail for real.
// Needs root, to become that uid and to mount; under CI it fails where it
// cannot.

#include "failuretext.h"
#include "faultydisk.h"
#include "indexpage.h"
#include "otheruser.h"
#include "pagefile.h"
#include "scratchdirectory.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <thread>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char written[] = "geschrieben";

// The new page a rewrite writes: `files` rows of long names, about 330
// bytes each, so that a few thousand make several of the pieces it is
// written in.
QByteArray NewPage(const QString &headline, int files, PageLines *lines = nullptr)
{
    QList<QByteArray> names;
    QList<quint64> sizes;
    for (int i = 0; i < files; ++i) {
        names << "a file with a rather long name, to make a large page, number " + QByteArray::number(i);
        sizes << quint64(i) * 1000;
    }
    PageLines built;
    BuildIndexPage(headline, "", names, sizes, built);
    if (lines)
        *lines = built;
    return built.fileBytes();
}

QByteArray OldPage(int size)
{
    QByteArray page;
    while (page.size() < size)
        page += "the old page, line " + QByteArray::number(page.size()) + "\r\n";
    page.truncate(size);
    return page;
}

QString Unchanged(const QString &reason)
{
    return QString::fromUtf8("Stream-Write-Fehler: %1. index.html ist unverändert").arg(reason);
}

// Where even the old page could not be written back: the message up to the
// path of its copy.
QString NotRestored(const QString &reason)
{
    return QString::fromUtf8("Stream-Write-Fehler: %1. Auch die alte Seite ließ sich nicht "
                             "zurückschreiben (%1): index.html ist jetzt unvollständig. Die alte "
                             "Seite liegt unversehrt in ")
            .arg(reason);
}

const QString ioError = QString::fromUtf8("Eingabe-/Ausgabefehler");
const QString noRoom = QString::fromUtf8("Auf dem Gerät ist kein Speicherplatz mehr verfügbar");

// This program started again to rewrite: `--rewrite-in FOLDER HEADLINE
// FILES UID GID SIZELIMIT`. Becomes the user, writes the page and prints
// what it was told.
int RewriteAs(char **argv)
{
    const QByteArray folderPath = argv[2];
    const QString headline = QString::fromUtf8(argv[3]);
    const int files = std::atoi(argv[4]);
    const uid_t uid = uid_t(std::atol(argv[5]));
    const gid_t gid = gid_t(std::atol(argv[6]));
    const qint64 sizeLimit = std::atoll(argv[7]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
        return 100;
    PageLines lines;
    NewPage(headline, files, &lines);
    const HeldFolder folder(folderPath);
    std::optional<FileSizeLimit> limit;
    if (sizeLimit > 0)
        limit.emplace(sizeLimit);
    try {
        SavePageLines(lines, folder.fd(), "index.html");
    } catch (const Failed &error) {
        std::fputs(FailureText(error.failure()).toUtf8().constData(), stdout);
        return 1;
    }
    std::fputs(written, stdout);
    return 0;
}

struct Outcome
{
    int exitCode = -1;
    QString said;
};

} // namespace

class TestRewrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void failureAfterTheFirstByte_data();
    void failureAfterTheFirstByte();
    void copyWhereTheUserFindsIt_data();
    void copyWhereTheUserFindsIt();
    void ownPageThatANewFileCannotTakeOver_data();
    void ownPageThatANewFileCannotTakeOver();
    void secondGoWhileTheFirstWrites_data();
    void secondGoWhileTheFirstWrites();
    void twoGosAtOnce();
    void ownersGoDuringARewrite_data();
    void ownersGoDuringARewrite();
    void rewriteGoesOnWithThePagePutInItsPlace();
    void pageReplacedAgainAndAgain();
    void copyOnWriteDisk_data();
    void copyOnWriteDisk();

private:
    // Starts this program again to rewrite as the writer; `fault` for the
    // shim.
    void start(QProcess &process, const QString &headline, int files, const QByteArray &fault = {},
               qint64 sizeLimit = 0, const UserIdentity *writer = nullptr) const;
    Outcome rewrite(const QString &headline, int files, const QByteArray &fault = {},
                    qint64 sizeLimit = 0) const;
    QByteArray page() const { return m_folder + "/index.html"; }
    // The writer's page with `bytes`, in the folder that he may not write to.
    void makePage(const QByteArray &bytes, mode_t mode = 0644) const;
    void makePage(const QByteArray &bytes, mode_t mode, uid_t owner) const;
    // The copy of the old page that a rewrite kept where it could not put
    // it back: in `folder`, the writer's, his alone, whole.
    void checkKeptCopy(const QByteArray &copy, const QByteArray &folder, const QByteArray &oldPage) const;

    UserIdentity m_writer;
    QByteArray m_base;
    // The writer's HOME and XDG_CACHE_HOME; an empty one is unset.
    QByteArray m_home;
    QByteArray m_cache;
    QByteArray m_folder;
    QByteArray m_shim;
};

void TestRewrite::initTestCase()
{
    if (::geteuid() != 0) {
        if (!qEnvironmentVariableIsEmpty("CI"))
            QFAIL("rewriting as another user needs root");
        QSKIP("rewriting as another user needs root");
    }
    const uid_t uid = UnusedUid(64300);
    m_writer = {uid, UnusedGid(64300), {}};
}

void TestRewrite::init()
{
    std::string base = (std::filesystem::temp_directory_path() / "pomadux-rewrite-XXXXXX").native();
    QVERIFY(::mkdtemp(base.data()));
    m_base = QByteArray::fromStdString(base);
    QCOMPARE(::chmod(m_base.constData(), 0755), 0);
    m_folder = m_base + "/pages";
    QCOMPARE(::mkdir(m_folder.constData(), 0755), 0);
    QCOMPARE(::chmod(m_folder.constData(), 0755), 0); // root's, whatever the umask
    m_home = m_base;
    m_cache = m_base + "/cache";
    QCOMPARE(::mkdir(m_cache.constData(), 0700), 0);
    QCOMPARE(::chown(m_cache.constData(), m_writer.uid, m_writer.gid), 0);
    // LD_PRELOAD takes no path with a space, as the build tree's may be.
    m_shim = m_base + "/faultshim.so";
    QVERIFY(std::filesystem::copy_file(FAULTSHIM_LIBRARY, m_shim.toStdString()));
}

void TestRewrite::cleanup()
{
    ::umount2((m_base + "/disk").constData(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(m_base.toStdString(), ignored);
}

void TestRewrite::makePage(const QByteArray &bytes, mode_t mode) const
{
    makePage(bytes, mode, m_writer.uid);
}

void TestRewrite::makePage(const QByteArray &bytes, mode_t mode, uid_t owner) const
{
    MakeFileWith(page(), bytes);
    QCOMPARE(::chown(page().constData(), owner, m_writer.gid), 0);
    QCOMPARE(::chmod(page().constData(), mode), 0);
}

void TestRewrite::checkKeptCopy(const QByteArray &copy, const QByteArray &folder,
                                const QByteArray &oldPage) const
{
    QVERIFY2(copy.startsWith(folder + "index.html.alt-"), copy.constData());
    QVERIFY(ReadWholeFile(copy) == oldPage);
    struct stat kept {};
    QCOMPARE(::stat(copy.constData(), &kept), 0);
    QCOMPARE(kept.st_mode & 07777, mode_t(0600));
    QCOMPARE(kept.st_uid, m_writer.uid);
}

void TestRewrite::start(QProcess &process, const QString &headline, int files, const QByteArray &fault,
                        qint64 sizeLimit, const UserIdentity *writer) const
{
    if (!writer)
        writer = &m_writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : {std::pair{"HOME", m_home}, std::pair{"XDG_CACHE_HOME", m_cache}}) {
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, QString::fromUtf8(value));
    }
    if (!fault.isEmpty()) {
        environment.insert("LD_PRELOAD", QString::fromUtf8(m_shim));
        // In the build with sanitizers the shim comes before their runtime.
        environment.insert("ASAN_OPTIONS",
                           environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        environment.insert("POMADUX_FAULT", QString::fromUtf8(fault));
        environment.insert("POMADUX_FAULT_FILE", "index.html");
        environment.insert("POMADUX_FAULT_CONTROL", QString::fromUtf8(m_base + "/stall"));
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").native()),
                  {"--rewrite-in", QString::fromUtf8(m_folder), headline, QString::number(files),
                   QString::number(writer->uid), QString::number(writer->gid),
                   QString::number(sizeLimit)});
}

Outcome TestRewrite::rewrite(const QString &headline, int files, const QByteArray &fault,
                             qint64 sizeLimit) const
{
    QProcess process;
    start(process, headline, files, fault, sizeLimit);
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

void TestRewrite::failureAfterTheFirstByte_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<qint64>("sizeLimit");
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<int>("files"); // 12,000: some 4 MB, four pieces
    // "new": the new page whole; "old": the old one, byte for byte;
    // "copy": neither, and the old one kept where the message says; "no
    // copy": neither, and no copy; "old, and a copy": the old one, and
    // kept besides; "new, not synced": the new one, said to be unsure.
    QTest::addColumn<QString>("ends");
    // What it says; for "copy", up to the copy's path.
    QTest::addColumn<QString>("said");

    QTest::newRow("nothing fails") << QByteArray() << qint64(0) << 3000 << 12000 << "new"
                                   << QString(written);
    QTest::newRow("the first write fails") << QByteArray("write 1") << qint64(0) << 3000 << 12000
                                           << "old" << Unchanged(ioError);
    QTest::newRow("the only write fails") << QByteArray("write 1") << qint64(0) << 3000 << 3 << "old"
                                          << Unchanged(ioError);
    QTest::newRow("a write midway fails") << QByteArray("write 3") << qint64(0) << 3000 << 12000
                                          << "old" << Unchanged(ioError);
    QTest::newRow("a write midway fails, the old page the longer")
            << QByteArray("write 2") << qint64(0) << 6'000'000 << 12000 << "old" << Unchanged(ioError);
    QTest::newRow("a short write, then the disk is full")
            << QByteArray("short 2") << qint64(0) << 3000 << 12000 << "old" << Unchanged(noRoom);
    QTest::newRow("the sync fails") << QByteArray("fsync 1") << qint64(0) << 3000 << 12000 << "old"
                                    << Unchanged(ioError);
    // Nothing past the new page to cut: no cut.
    QTest::newRow("a new page longer than the old is not cut")
            << QByteArray("ftruncate 1+") << qint64(0) << 3000 << 12000 << "new" << QString(written);
    // Cut only once the new bytes are synced: the old page's end is still
    // there, and nothing past the limit needs writing back.
    QTest::newRow("the sync fails, under a file size limit between the new page's length and the old one's")
            << QByteArray("fsync 1") << qint64(5'000'000) << 6'000'000 << 12000 << "old"
            << Unchanged(ioError);
    QTest::newRow("the sync after the cut fails, the old page the longer")
            << QByteArray("fsync 2") << qint64(0) << 6'000'000 << 12000 << "old" << Unchanged(ioError);
    QTest::newRow("cutting to the new length fails, the old page the longer")
            << QByteArray("ftruncate 1") << qint64(0) << 6'000'000 << 12000 << "old"
            << Unchanged(ioError);
    QTest::newRow("a file size limit midway")
            << QByteArray() << qint64(1'500'000) << 3000 << 12000 << "old"
            << Unchanged(QString::fromUtf8("Die Datei ist zu groß"));
    // Only what was overwritten goes back: the rest lies past the limit.
    QTest::newRow("a file size limit below the old page's length")
            << QByteArray() << qint64(1'500'000) << 6'000'000 << 12000 << "old"
            << Unchanged(QString::fromUtf8("Die Datei ist zu groß"));
    // Before the first byte: nothing to write back.
    QTest::newRow("a file system that gives no lock")
            << QByteArray("lock 1") << qint64(0) << 3000 << 12000 << "old"
            << QString::fromUtf8("Datei index.html kann nicht erstellt werden: Keine Sperren "
                                 "verfügbar. index.html ist unverändert");
    QTest::newRow("writing back fails too") << QByteArray("write 2+") << qint64(0) << 3000 << 12000
                                            << "copy" << NotRestored(ioError);
    // The old bytes are back, but whether they are on the disk nobody
    // knows: they are kept as well.
    QTest::newRow("the sync fails, and the sync of what was written back")
            << QByteArray("fsync 1+") << qint64(0) << 3000 << 12000 << "old, and a copy"
            << QString::fromUtf8("Stream-Write-Fehler: %1. Die alte Seite wurde zurückgeschrieben, doch "
                                 "ob sie so auf dem Datenträger steht, ist nicht sicher (%1). Die alte "
                                 "Seite liegt unversehrt in ")
                       .arg(ioError);
    // Cut, and the cut not synced, the old page larger than any file may
    // grow: it could not come back; the new one stays, whole.
    QTest::newRow("the sync after the cut fails, under a file size limit below the old page's length")
            << QByteArray("fsync 2") << qint64(1'500'000) << 6'000'000 << 20 << "new, not synced"
            << QString::fromUtf8("Stream-Write-Fehler: %1. index.html ist die neue Seite, ganz, doch ob "
                                 "sie so auf dem Datenträger steht, ist nicht sicher; die alte Seite ist "
                                 "größer, als die Dateigrößenbegrenzung (ulimit -f) sie zurückschreiben "
                                 "ließe")
                       .arg(ioError);
    // No copy can be larger than the limit lets any file grow: none is
    // promised.
    QTest::newRow("writing back fails too, under a file size limit below the old page's length")
            << QByteArray("write 2+") << qint64(1'500'000) << 6'000'000 << 12000 << "no copy"
            << QString::fromUtf8("Stream-Write-Fehler: %1. Auch die alte Seite ließ sich nicht "
                                 "zurückschreiben (%1): index.html ist jetzt unvollständig, und eine "
                                 "Kopie der alten Seite ist größer, als die Dateigrößenbegrenzung "
                                 "(ulimit -f) jede Datei werden lässt")
                       .arg(ioError);
}

void TestRewrite::failureAfterTheFirstByte()
{
    QFETCH(QByteArray, fault);
    QFETCH(qint64, sizeLimit);
    QFETCH(int, oldSize);
    QFETCH(int, files);
    QFETCH(QString, ends);
    QFETCH(QString, said);
    const QByteArray oldPage = OldPage(oldSize);
    makePage(oldPage);
    struct stat before {};
    QCOMPARE(::stat(page().constData(), &before), 0);

    const Outcome outcome = rewrite("Neu", files, fault, sizeLimit);

    const QByteArray now = ReadWholeFile(page());
    if (ends.startsWith("new")) {
        QVERIFY(now == NewPage("Neu", files));
        QCOMPARE(outcome.said, said);
        QCOMPARE(outcome.exitCode, ends == "new" ? 0 : 1);
    } else if (ends == "old") {
        QVERIFY(now == oldPage);
        QCOMPARE(outcome.said, said);
        QCOMPARE(outcome.exitCode, 1);
    } else if (ends == "old, and a copy") {
        QVERIFY(now == oldPage);
        QVERIFY2(outcome.said.startsWith(said), qPrintable(outcome.said));
        QCOMPARE(outcome.exitCode, 1);
        checkKeptCopy(outcome.said.mid(said.size()).toUtf8(), m_base + "/cache/pomadux/", oldPage);
    } else if (ends == "copy") {
        QVERIFY2(outcome.said.startsWith(said), qPrintable(outcome.said));
        QCOMPARE(outcome.exitCode, 1);
        checkKeptCopy(outcome.said.mid(said.size()).toUtf8(), m_base + "/cache/pomadux/", oldPage);
    } else {
        QCOMPARE(outcome.said, said);
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(!QFile::exists(QString::fromUtf8(m_base + "/cache/pomadux")));
    }
    struct stat after {};
    QCOMPARE(::stat(page().constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, m_writer.uid);
    QCOMPARE(after.st_mode & 07777, mode_t(0644));
    QCOMPARE(std::distance(std::filesystem::directory_iterator(m_folder.toStdString()), {}), 1);
    // The room reserved for a longer page is given back where it did not
    // become one: its owner does not pay for it.
    if (ends == "old")
        QVERIFY2(after.st_blocks <= before.st_blocks + 8,
                 qPrintable(QStringLiteral("%1 blocks, %2 before").arg(after.st_blocks).arg(before.st_blocks)));
}

void TestRewrite::copyWhereTheUserFindsIt_data()
{
    // "xdg": XDG_CACHE_HOME set; "home": unset, and HOME's .cache not yet
    // there; "closed": XDG_CACHE_HOME a folder the writer may not write to.
    QTest::addColumn<QString>("cache");
    QTest::addColumn<bool>("othersPage"); // else his own, in a folder he may not write to
    QTest::newRow("in XDG_CACHE_HOME") << "xdg" << false;
    QTest::newRow("in ~/.cache, made for it") << "home" << false;
    QTest::newRow("in /tmp, where the cache takes no file") << "closed" << false;
    QTest::newRow("another user's page, in the writer's cache") << "xdg" << true;
}

// Where the old page cannot be written back, its copy is where the user
// who pressed Go finds it, and nobody else can read it.
void TestRewrite::copyWhereTheUserFindsIt()
{
    QFETCH(QString, cache);
    QFETCH(bool, othersPage);
    const uid_t owner = othersPage ? UnusedUid(m_writer.uid + 1) : m_writer.uid;
    const QByteArray oldPage = OldPage(3000);
    makePage(oldPage, othersPage ? 0666 : 0644, owner);
    QByteArray folder = m_cache + "/pomadux/";
    if (cache == "home") {
        m_home = m_base + "/home";
        m_cache.clear();
        QCOMPARE(::mkdir(m_home.constData(), 0700), 0);
        QCOMPARE(::chown(m_home.constData(), m_writer.uid, m_writer.gid), 0);
        folder = m_home + "/.cache/pomadux/";
    } else if (cache == "closed") {
        m_cache = m_base + "/closed";
        QCOMPARE(::mkdir(m_cache.constData(), 0755), 0);
        folder = "/tmp/pomadux-";
    }

    const Outcome outcome = rewrite("Neu", 12000, "write 2+");

    QVERIFY2(outcome.said.startsWith(NotRestored(ioError)), qPrintable(outcome.said));
    const QByteArray copy = outcome.said.mid(NotRestored(ioError).size()).toUtf8();
    const auto removeCopy = qScopeGuard([&copy] { std::filesystem::remove(copy.toStdString()); });
    checkKeptCopy(copy, folder, oldPage);
    if (cache == "home") {
        struct stat made {};
        QCOMPARE(::stat((m_home + "/.cache").constData(), &made), 0);
        QCOMPARE(made.st_mode & 07777, mode_t(0700));
    }
    struct stat after {};
    QCOMPARE(::stat(page().constData(), &after), 0);
    QCOMPARE(after.st_uid, owner);
    QCOMPARE(after.st_mode & 07777, mode_t(othersPage ? 0666 : 0644));
}

void TestRewrite::ownPageThatANewFileCannotTakeOver_data()
{
    QTest::addColumn<bool>("writableFolder"); // the writer's own folder
    QTest::addColumn<bool>("secondName");     // index-copy.html, a hard link
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("said");

    const QString refused = QString::fromUtf8("Datei index.html kann nicht erstellt werden: ");
    // The new file is made, but refuses the page's bits.
    QTest::newRow("a second name: refused, both keep the old page")
            << true << true << 0644 << QByteArray("fchmod 1")
            << refused + QString::fromUtf8("Eine neue Datei kann nicht alles übernehmen, was die "
                                           "alte hat, und überschrieben bekämen auch ihre anderen "
                                           "Namen (harte Links) die neue Seite. index.html ist "
                                           "unverändert");
    QTest::newRow("no other name: rewritten in place") << true << false << 0644 << QByteArray("fchmod 1")
                                                       << QString(written);
    QTest::newRow("a folder that takes no file, a second name: both get the new page")
            << false << true << 0644 << QByteArray() << QString(written);
    QTest::newRow("a page that may only be written: refused")
            << false << false << 0200 << QByteArray()
            << refused + QString::fromUtf8("Sie darf nur geschrieben, nicht gelesen werden, und "
                                           "ohne Kopie der alten Seite wird sie nicht überschrieben. "
                                           "index.html ist unverändert");
}

void TestRewrite::ownPageThatANewFileCannotTakeOver()
{
    QFETCH(bool, writableFolder);
    QFETCH(bool, secondName);
    QFETCH(int, mode);
    QFETCH(QByteArray, fault);
    QFETCH(QString, said);
    const QByteArray oldPage = OldPage(5000);
    makePage(oldPage, mode_t(mode));
    const QByteArray copy = m_folder + "/index-copy.html";
    if (secondName)
        QCOMPARE(::link(page().constData(), copy.constData()), 0);
    if (writableFolder)
        QCOMPARE(::chown(m_folder.constData(), m_writer.uid, m_writer.gid), 0);
    struct stat before {};
    QCOMPARE(::stat(page().constData(), &before), 0);

    const Outcome outcome = rewrite("Neu", 20, fault);

    QCOMPARE(outcome.said, said);
    const QByteArray expected = said == written ? NewPage("Neu", 20) : oldPage;
    QVERIFY(ReadWholeFile(page()) == expected);
    if (secondName)
        QVERIFY(ReadWholeFile(copy) == expected);
    struct stat after {};
    QCOMPARE(::stat(page().constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode & 07777, mode_t(mode));
    QCOMPARE(std::distance(std::filesystem::directory_iterator(m_folder.toStdString()), {}),
             secondName ? 2 : 1);
}

void TestRewrite::secondGoWhileTheFirstWrites_data()
{
    QTest::addColumn<bool>("byThisProgram"); // else a program that only locks it
    QTest::addColumn<int>("lock"); // that program's
    QTest::newRow("another Go, halfway through the page") << true << int(F_WRLCK);
    QTest::newRow("another program holding the page's write lock") << false << int(F_WRLCK);
    // Any user who may read the page may take one: it proves nothing, but
    // a rewrite cannot go on beside a reader.
    QTest::newRow("a reader holding the page's read lock") << false << int(F_RDLCK);
}

// A Go that finds the page locked by another for longer than it waits
// changes nothing and says so; the first ends whole.
void TestRewrite::secondGoWhileTheFirstWrites()
{
    QFETCH(bool, byThisProgram);
    QFETCH(int, lock);
    const QByteArray oldPage = OldPage(3000);
    makePage(oldPage);
    const QByteArray first = NewPage("Erster", 12000);

    QProcess firstGo;
    int held = -1;
    if (byThisProgram) {
        MakeFileWith(m_base + "/stall", "");
        start(firstGo, "Erster", 12000, "stall 2+");
        // Waits for its first piece in the page, whole (a read may catch
        // a write halfway): from then on the page is mixed, and stays so
        // while the first Go waits.
        QDeadlineTimer deadline(30'000);
        QByteArray seen;
        for (QByteArray now = ReadWholeFile(page());
             (now != seen || !now.startsWith(first.left(100'000))) && !deadline.hasExpired();
             now = ReadWholeFile(page())) {
            seen = now;
            QTest::qSleep(100);
        }
        QVERIFY(!deadline.hasExpired());
    } else {
        held = ::open(page().constData(), O_RDWR | O_CLOEXEC);
        struct flock taken {};
        taken.l_type = short(lock);
        QCOMPARE(::fcntl(held, F_OFD_SETLK, &taken), 0);
    }
    const QByteArray during = ReadWholeFile(page());

    const Outcome second = rewrite("Zweiter", 20);

    QCOMPARE(second.said, QString::fromUtf8("index.html ist von einem anderen Programm gesperrt"));
    QCOMPARE(second.exitCode, 1);
    QVERIFY(ReadWholeFile(page()) == during);
    if (byThisProgram) {
        QCOMPARE(::unlink((m_base + "/stall").constData()), 0);
        QVERIFY(firstGo.waitForFinished(60'000));
        QCOMPARE(QString::fromUtf8(firstGo.readAllStandardOutput()), written);
        QVERIFY(ReadWholeFile(page()) == first);
    } else {
        ::close(held);
        QVERIFY(ReadWholeFile(page()) == oldPage);
    }
}

// Two Gos started together, again and again: each time the page is one of
// theirs whole, and the one that lost was told that the other was writing.
void TestRewrite::twoGosAtOnce()
{
    makePage(OldPage(3000));
    const QByteArray pages[] = {NewPage("Erster", 6000), NewPage("Zweiter, mit einer längeren Überschrift", 5000)};
    int refusals = 0;
    for (int round = 0; round < 20; ++round) {
        QProcess gos[2];
        start(gos[0], "Erster", 6000);
        start(gos[1], QString::fromUtf8("Zweiter, mit einer längeren Überschrift"), 5000);
        QStringList said;
        for (QProcess &go : gos) {
            QVERIFY(go.waitForFinished(60'000));
            said << QString::fromUtf8(go.readAllStandardOutput());
        }
        const QByteArray now = ReadWholeFile(page());
        QVERIFY2(now == pages[0] || now == pages[1], qPrintable(QString::number(round)));
        for (const QString &one : std::as_const(said)) {
            QVERIFY2(one == written || one == QString::fromUtf8("index.html ist von einem anderen Programm gesperrt"),
                     qPrintable(one));
            refusals += one != written;
        }
        QVERIFY(said.contains(written));
    }
    qInfo("%d of 40 Gos found the other one writing", refusals);
}

void TestRewrite::ownersGoDuringARewrite_data()
{
    QTest::addColumn<bool>("rewriteOutlastsTheWait");
    QTest::newRow("the rewrite ends while the Go waits") << false;
    QTest::newRow("the rewrite goes on longer than the Go waits") << true;
}

// The page's owner presses Go (a new file renamed over the page) while a
// co-writer rewrites it in place: the Go waits for the rewrite, up to its
// bound, then replaces the page all the same; a rewrite still under way
// then finds its page replaced and says so, rather than that it wrote.
void TestRewrite::ownersGoDuringARewrite()
{
    QFETCH(bool, rewriteOutlastsTheWait);
    makePage(OldPage(3000), 0666, 0);
    PageLines ownPage;
    NewPage("Des Besitzers", 20, &ownPage);
    MakeFileWith(m_base + "/stall", "");
    QProcess rewrite;
    start(rewrite, "Mitschreiber", 12000, "stall 2+");
    QDeadlineTimer deadline(30'000);
    while (!ReadWholeFile(page()).startsWith("<!DOCTYPE") && !deadline.hasExpired())
        QTest::qSleep(20);
    QVERIFY(!deadline.hasExpired()); // its first piece is in the page: it holds the lock
    std::thread endRewrite;
    if (!rewriteOutlastsTheWait) {
        endRewrite = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            ::unlink((m_base + "/stall").constData());
        });
    }

    const HeldFolder folder(m_folder);
    SavePageLines(ownPage, folder.fd(), "index.html");

    if (endRewrite.joinable())
        endRewrite.join();
    ::unlink((m_base + "/stall").constData());
    QVERIFY(rewrite.waitForFinished(60'000));
    QVERIFY(ReadWholeFile(page()) == ownPage.fileBytes());
    if (rewriteOutlastsTheWait) {
        QCOMPARE(QString::fromUtf8(rewrite.readAllStandardOutput()),
                 QString::fromUtf8("Während index.html neu geschrieben wurde, hat ein anderes Programm "
                                   "die Seite ersetzt: was geschrieben wurde, steht nicht in index.html"));
        QCOMPARE(rewrite.exitCode(), 1);
    } else {
        QCOMPARE(QString::fromUtf8(rewrite.readAllStandardOutput()), QString(written));
        QCOMPARE(rewrite.exitCode(), 0);
    }
}

// A rewrite that comes while the owner's Go holds the page to rename a new
// file over it waits, and then rewrites the page that is there: not the
// old one, which no name leads to any more.
void TestRewrite::rewriteGoesOnWithThePagePutInItsPlace()
{
    // The owner may write into the folder, the co-writer only into the page.
    QCOMPARE(::chown(m_folder.constData(), m_writer.uid, m_writer.gid), 0);
    makePage(OldPage(3000), 0666);
    const UserIdentity coWriter{UnusedUid(m_writer.uid + 1), UnusedGid(m_writer.gid + 1), {}};
    MakeFileWith(m_base + "/stall", "");
    QProcess ownersGo;
    start(ownersGo, "Des Besitzers", 20, "rename 1");
    // Its new page is written and it holds the old one, just before the rename.
    const int probe = ::open(page().constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(probe >= 0);
    const auto closeProbe = qScopeGuard([probe] { ::close(probe); });
    QDeadlineTimer deadline(30'000);
    for (;;) {
        struct flock asked {};
        asked.l_type = F_WRLCK;
        QCOMPARE(::fcntl(probe, F_OFD_GETLK, &asked), 0);
        if (asked.l_type == F_RDLCK || deadline.hasExpired())
            break;
        QTest::qSleep(20);
    }
    QVERIFY(!deadline.hasExpired());
    struct stat old {};
    QCOMPARE(::stat(page().constData(), &old), 0);

    QProcess rewrite;
    start(rewrite, "Mitschreiber", 30, {}, 0, &coWriter);
    QTest::qSleep(500); // it waits for the lock
    ::unlink((m_base + "/stall").constData());

    QVERIFY(ownersGo.waitForFinished(60'000));
    QCOMPARE(QString::fromUtf8(ownersGo.readAllStandardOutput()), QString(written));
    QVERIFY(rewrite.waitForFinished(60'000));
    QCOMPARE(QString::fromUtf8(rewrite.readAllStandardOutput()), QString(written));
    QVERIFY(ReadWholeFile(page()) == NewPage("Mitschreiber", 30));
    struct stat now {};
    QCOMPARE(::stat(page().constData(), &now), 0);
    QVERIFY(now.st_ino != old.st_ino); // the owner's new file, rewritten
    QCOMPARE(now.st_uid, m_writer.uid);
}

// A reader holds each page that is put in the place of the one before, as
// the rewrite comes to it: the rewrite waits within one bound for all of
// them, and says truly that it wrote nothing.
void TestRewrite::pageReplacedAgainAndAgain()
{
    makePage(OldPage(3000), 0666, 0);
    // Each held by a reader before it takes the page's name.
    const auto heldPage = [this](int number) {
        const QByteArray name = m_folder + "/page " + QByteArray::number(number);
        MakeFileWith(name, OldPage(3000 + number));
        ::chown(name.constData(), 0, 0);
        ::chmod(name.constData(), 0666);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0)
            qFatal("cannot hold the page");
        return std::pair{name, fd};
    };
    auto [first, holding] = heldPage(0);
    QCOMPARE(::rename(first.constData(), page().constData()), 0);
    QProcess rewrite;
    start(rewrite, "Neu", 20);
    QByteArray last;
    for (int number = 1; number <= 6; ++number) {
        QTest::qWait(200); // it waits for the reader
        auto [name, fd] = heldPage(number);
        QCOMPARE(::rename(name.constData(), page().constData()), 0);
        ::close(holding); // the rewrite wakes, and finds another page there
        holding = fd;
        last = ReadWholeFile(page());
    }
    QVERIFY(rewrite.waitForFinished(60'000));
    ::close(holding);

    const QString said = QString::fromUtf8(rewrite.readAllStandardOutput());
    QVERIFY2(said == QString::fromUtf8("index.html wurde immer wieder durch eine andere Datei ersetzt, "
                                       "während Pomadux die Seite neu schreiben wollte: nichts wurde "
                                       "geschrieben")
                     || said == QString::fromUtf8("index.html ist von einem anderen Programm gesperrt"),
             qPrintable(said));
    QCOMPARE(rewrite.exitCode(), 1);
    QVERIFY(ReadWholeFile(page()) == last);
}

void TestRewrite::copyOnWriteDisk_data()
{
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<int>("files"); // 10,000: some 3.3 MB; 12,000: some 4 MB
    QTest::addColumn<qint64>("sizeLimit"); // ulimit -f, in bytes; 0: none
    QTest::addColumn<int>("free"); // kilobytes left free; -1: room enough
    QTest::addColumn<QString>("ends"); // "new" or "old"
    QTest::addColumn<QString>("reason"); // of the failure

    const QString tooLarge = QString::fromUtf8("Die Datei ist zu groß");
    QTest::newRow("full, the new page longer than the old")
            << 1'000'000 << 12000 << qint64(0) << 0 << "old" << noRoom;
    QTest::newRow("full, the new page no longer than the old: overwriting takes new blocks")
            << 4'500'000 << 10000 << qint64(0) << 0 << "old" << noRoom;
    // Part of the new page is written, and the rest finds no room: the
    // old bytes come back into the room the new ones took.
    QTest::newRow("nearly full, the new page no longer than the old")
            << 4'500'000 << 10000 << qint64(0) << 1500 << "old" << noRoom;
    QTest::newRow("nearly full, under a file size limit below the old page's length")
            << 4'500'000 << 10000 << qint64(3'000'000) << 1500 << "old" << noRoom;
    QTest::newRow("a file size limit below the old page's length")
            << 3'000'000 << 12000 << qint64(1'500'000) << -1 << "old" << tooLarge;
    QTest::newRow("a file size limit above the old page's length, below the new one's")
            << 3'000'000 << 12000 << qint64(3'500'000) << -1 << "old" << tooLarge;
    QTest::newRow("a file size limit above both") << 3'000'000 << 12000 << qint64(6'000'000) << -1
                                                  << "new" << QString();
}

// On Btrfs, overwriting a block takes a new one, so that a full disk fails
// a rewrite whose room was "reserved" as well, and a file size limit stands
// in the way of writing all of the old page back: the old page comes back
// all the same, whole.
void TestRewrite::copyOnWriteDisk()
{
    QFETCH(int, oldSize);
    QFETCH(int, files);
    QFETCH(qint64, sizeLimit);
    QFETCH(int, free);
    QFETCH(QString, ends);
    QFETCH(QString, reason);
    const QByteArray image = m_base + "/btrfs.img";
    const QByteArray disk = m_base + "/disk";
    QCOMPARE(::mkdir(disk.constData(), 0755), 0);
    MakeFile(image, 150 * 1024 * 1024);
    const bool mounted = QProcess::execute("mkfs.btrfs", {"-q", QString::fromUtf8(image)}) == 0
            && QProcess::execute("mount", {"-o", "loop", QString::fromUtf8(image), QString::fromUtf8(disk)}) == 0;
    if (!mounted) {
        if (!qEnvironmentVariableIsEmpty("CI"))
            QFAIL("cannot make and mount a Btrfs image (needs btrfs-progs, root and a loop device)");
        QSKIP("cannot make and mount a Btrfs image (needs btrfs-progs, root and a loop device)");
    }
    m_folder = disk + "/pages";
    QCOMPARE(::mkdir(m_folder.constData(), 0755), 0);
    const QByteArray oldPage = OldPage(oldSize);
    makePage(oldPage);
    if (free >= 0) {
        // Filled to the last block, again after each commit gave back room,
        // then as much given back as is to stay free.
        const QByteArray filler = disk + "/filler";
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        const QByteArray block(64 * 1024, 'f');
        for (int pass = 0; pass < 3; ++pass) {
            for (qsizetype size = block.size(); size >= 512; size /= 2) {
                while (::write(fd, block.constData(), size_t(size)) > 0) {
                }
            }
            ::fsync(fd);
            ::sync();
        }
        struct stat filled {};
        QCOMPARE(::fstat(fd, &filled), 0);
        QCOMPARE(::ftruncate(fd, qMax<off_t>(filled.st_size - off_t(free) * 1024, 0)), 0);
        ::fsync(fd);
        ::close(fd);
        ::sync();
    }

    const Outcome outcome = rewrite("Neu", files, {}, sizeLimit);

    const QByteArray now = ReadWholeFile(page());
    if (ends == "new") {
        QCOMPARE(outcome.said, QString(written));
        QVERIFY(now == NewPage("Neu", files));
    } else {
        QCOMPARE(outcome.said, Unchanged(reason));
        QVERIFY(now == oldPage);
    }
}

int main(int argc, char **argv)
{
    if (argc == 8 && qstrcmp(argv[1], "--rewrite-in") == 0)
        return RewriteAs(argv);
    TestRewrite test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rewrite.moc"
