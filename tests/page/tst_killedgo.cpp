// "Go!" killed at any moment while it writes a large page: the old page is
// there whole or the new one is, and no temporary file stays behind - on a
// local disk, where the page has no name until just before it takes its
// place, and on a FUSE file system that cannot make such files (as most
// network shares), where the next "Go!" removes what a killed one left,
// and nothing else.

#include "indexpage.h"
#include "pagefile.h"
#include "publish.h"
#include "scratchdirectory.h"
#include "sharemount.h"

#include <QFile>
#include <QTest>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

PageLines Page(const QString &headline, int rows)
{
    QList<QByteArray> names;
    for (int i = 0; i < rows; ++i)
        names << "a file name long enough to make a large page quickly, number " + QByteArray::number(i);
    PageLines lines;
    BuildIndexPage(headline, "", names, lines, [](const QByteArray &) { return quint64(4096); });
    return lines;
}

// The hidden names the window's reading of the folder keeps for Go.
QList<QByteArray> HiddenNamesKept()
{
    QList<QByteArray> kept;
    for (const auto &entry : std::filesystem::directory_iterator(".")) {
        const QByteArray name = QByteArray::fromStdString(entry.path().filename().native());
        if (IsPageLeftover(name))
            kept << name;
    }
    return kept;
}

void SaveWithLeftoversSeen(const PageLines &page)
{
    StepControl control;
    SavePageLines(page, HeldFolder().fd(), "index.html", control, HiddenNamesKept());
}

void MakeAMinuteOld(const QByteArray &name)
{
    const timespec aMinuteAgo[2] = {{std::time(nullptr) - 61, 0}, {std::time(nullptr) - 61, 0}};
    if (::utimensat(AT_FDCWD, name.constData(), aMinuteAgo, AT_SYMLINK_NOFOLLOW) != 0)
        qFatal("cannot age %s", name.constData());
}

} // namespace

class TestKilledGo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void killedAtAnyMoment_data();
    void killedAtAnyMoment();
    void onlyOurLeftoversGo_data();
    void onlyOurLeftoversGo();

private:
    PageLines m_oldPage;
    PageLines m_newPage;
    QByteArray m_newBytes;
    std::unique_ptr<ScratchDirectory> m_scratch;
    std::unique_ptr<ShareMount> m_mirror;
};

void TestKilledGo::initTestCase()
{
    m_oldPage = Page("Alt", 10);
    m_newPage = Page("Neu", 250'000); // some 100 MB
    m_newBytes = m_newPage.fileBytes();
}

void TestKilledGo::cleanup()
{
    if (m_mirror) {
        QCOMPARE(::chdir(m_scratch->path().constData()), 0);
        m_mirror.reset();
    }
    m_scratch.reset();
}

void TestKilledGo::killedAtAnyMoment_data()
{
    QTest::addColumn<bool>("onFuse");
    QTest::addColumn<int>("milliseconds"); // until the kill

    for (const bool onFuse : {false, true}) {
        for (const int milliseconds : {0, 10, 50, 150, 400, 1200})
            QTest::addRow("%s, killed after %d ms", onFuse ? "FUSE" : "local disk", milliseconds)
                    << onFuse << milliseconds;
    }
}

void TestKilledGo::killedAtAnyMoment()
{
    QFETCH(bool, onFuse);
    QFETCH(int, milliseconds);
    m_scratch = std::make_unique<ScratchDirectory>();
    if (onFuse) {
        // The scratch directory's "plain" shown at "mirror", which becomes
        // the working directory.
        MakeDirectory("plain");
        MakeDirectory("mirror");
        m_mirror = std::make_unique<ShareMount>(m_scratch->path() + "/plain",
                                                m_scratch->path() + "/mirror", ShareMount::Options{});
        REQUIRE_MOUNTED(*m_mirror);
        QCOMPARE(::chdir("mirror"), 0);
    }
    SavePageLines(m_oldPage, HeldFolder().fd(), "index.html");
    const QByteArray oldBytes = ReadWholeFile("index.html");

    const pid_t go = ::fork();
    if (go == 0) {
        SavePageLines(m_newPage, HeldFolder().fd(), "index.html");
        ::_exit(0);
    }
    QTest::qSleep(milliseconds);
    ::kill(go, SIGKILL);
    int status = 0;
    QCOMPARE(::waitpid(go, &status, 0), go);

    const QByteArray page = ReadWholeFile("index.html");
    QVERIFY2(page == oldBytes || page == m_newBytes, "neither page whole");
    const QStringList leftovers = Leftovers();
    if (!onFuse)
        QVERIFY(leftovers.size() <= 1); // only where killed between naming and renaming
    // What a killed run left is removed by the next, once a minute old: no
    // run still at work loses its file.
    SaveWithLeftoversSeen(m_oldPage);
    QCOMPARE(Leftovers(), leftovers);
    for (const QString &leftover : leftovers)
        MakeAMinuteOld(QFile::encodeName(leftover));
    SaveWithLeftoversSeen(m_oldPage);
    QCOMPARE(Leftovers(), QStringList());
    QCOMPARE(ReadWholeFile("index.html"), oldBytes);
}

void TestKilledGo::onlyOurLeftoversGo_data()
{
    QTest::addColumn<bool>("onFuse");
    QTest::newRow("local disk") << false;
    QTest::newRow("FUSE") << true;
}

// Beside the page lie the user's own files of similar names, a minute old
// and more: only a temporary file of ours, of our marked name, regular and
// untouched for a minute, goes.
void TestKilledGo::onlyOurLeftoversGo()
{
    QFETCH(bool, onFuse);
    m_scratch = std::make_unique<ScratchDirectory>();
    if (onFuse) {
        MakeDirectory("plain");
        MakeDirectory("mirror");
        m_mirror = std::make_unique<ShareMount>(m_scratch->path() + "/plain",
                                                m_scratch->path() + "/mirror", ShareMount::Options{});
        REQUIRE_MOUNTED(*m_mirror);
        QCOMPARE(::chdir("mirror"), 0);
    }
    const QList<QByteArray> usersOwn{".index.html.swp", ".index.html.bak", ".index.html.orig",
                                     ".index.html.1a2b3c", ".index.html.pomadux-abc",
                                     ".index.html.pomadux-abcdefghijklm"};
    for (const QByteArray &name : usersOwn)
        MakeFileWith(name, "the user's own");
    MakeDirectory(".index.html.pomadux-directory0");
    MakeFileWith(".index.html.pomadux-0123456789ab", "left by a killed run");
    MakeFileWith(".index.html.pomadux-fresh0000000", "a run still at work");
    for (const QString &name : Leftovers()) {
        if (!name.endsWith("fresh0000000"))
            MakeAMinuteOld(QFile::encodeName(name));
    }

    SaveWithLeftoversSeen(m_oldPage);

    QStringList expected;
    for (const QByteArray &name : usersOwn)
        expected << QString::fromLatin1(name);
    expected << ".index.html.pomadux-directory0" << ".index.html.pomadux-fresh0000000";
    expected.sort();
    QCOMPARE(Leftovers(), expected);
    for (const QByteArray &name : usersOwn)
        QCOMPARE(ReadWholeFile(name), "the user's own");
    QCOMPARE(ReadWholeFile("index.html"), m_oldPage.fileBytes());
}

QTEST_APPLESS_MAIN(TestKilledGo)
#include "tst_killedgo.moc"
