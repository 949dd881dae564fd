// "Go!" killed at any moment while it writes a large page: the old page is
// there whole or the new one is, and no temporary file stays behind - on a
// local disk, where the page has no name until it is complete, and on a
// FUSE file system that cannot make such files (as most network shares),
// where the next "Go!" removes what a killed one left.

#include "indexpage.h"
#include "pagefile.h"
#include "scratchdirectory.h"
#include "sharemount.h"

#include <QFile>
#include <QTest>

#include <csignal>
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

QStringList Leftovers()
{
    QStringList leftovers;
    for (const QString &name : EntriesOfWorkingDirectory()) {
        if (name.startsWith(".index.html."))
            leftovers << name;
    }
    return leftovers;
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
    if (!onFuse) {
        QCOMPARE(leftovers, QStringList()); // the page had no name yet
        return;
    }
    // What a killed run left is removed by the next, once a minute old: no
    // run still at work loses its file.
    SavePageLines(m_oldPage, HeldFolder().fd(), "index.html");
    QCOMPARE(Leftovers(), leftovers);
    for (const QString &leftover : leftovers) {
        const timespec aMinuteAgo[2] = {{std::time(nullptr) - 61, 0}, {std::time(nullptr) - 61, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(leftover).constData(), aMinuteAgo, 0), 0);
    }
    SavePageLines(m_oldPage, HeldFolder().fd(), "index.html");
    QCOMPARE(Leftovers(), QStringList());
    QCOMPARE(ReadWholeFile("index.html"), oldBytes);
}

QTEST_APPLESS_MAIN(TestKilledGo)
#include "tst_killedgo.moc"
