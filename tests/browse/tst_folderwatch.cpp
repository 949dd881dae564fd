// What the watch on a folder reports: the names that changed, and where
// it cannot be trusted, that changes were lost. The file browser's use of
// it is tested in tst_watchedfolder.cpp.

#include "folderwatch.h"
#include "scratchdirectory.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

int MostQueuedEvents()
{
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    return limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toInt() : 16384;
}

} // namespace

class TestFolderWatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reported_data();
    void reported();
    void anotherWatchShown();
    void nothingShown();
    void startsNoneOnceGone();

private:
    std::unique_ptr<ScratchDirectory> m_root;
};

void TestFolderWatch::init()
{
    m_root = std::make_unique<ScratchDirectory>();
    MakeDirectory("watched");
    MakeFile("watched/a.txt", 1);
    MakeDirectory("watched/sub");
}

void TestFolderWatch::cleanup()
{
    m_root.reset();
}

void TestFolderWatch::reported_data()
{
    QTest::addColumn<QString>("change"); // run in the scratch directory
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("nothing") << ":" << false << QStringList();
    QTest::newRow("made") << ": > watched/b.txt; mkdir watched/c" << false << QStringList{"b.txt", "c"};
    QTest::newRow("deleted") << "rm watched/a.txt; rmdir watched/sub" << false
                             << QStringList{"a.txt", "sub"};
    QTest::newRow("renamed within") << "mv watched/a.txt watched/z.txt" << false
                                    << QStringList{"a.txt", "z.txt"};
    QTest::newRow("renamed out and in") << "mv watched/a.txt .; mv a.txt watched/x" << false
                                        << QStringList{"a.txt", "x"};
    // Written in place and its mode changed: the lists stay as they are.
    QTest::newRow("only written to") << "echo x >> watched/a.txt; chmod 600 watched/a.txt" << false
                                     << QStringList();
    QTest::newRow("inside a subfolder") << ": > watched/sub/deeper" << false << QStringList();
    QTest::newRow("the folder moved") << "mv watched moved" << true << QStringList();
    // Held open, a deleted folder is not gone for the kernel until it is
    // closed: the watch reports what went from it, and a refresh finds
    // the folder gone by its path.
    QTest::newRow("the folder deleted") << "rm -r watched" << false << QStringList{"a.txt", "sub"};
    QTest::newRow("the queue overflowed")
            << QStringLiteral("i=0; while [ $i -lt %1 ]; do : > watched/f$i; i=$((i+1)); done")
                       .arg(MostQueuedEvents() + 10)
            << true << QStringList();
}

void TestFolderWatch::reported()
{
    QFETCH(QString, change);
    QFETCH(bool, lost);
    QFETCH(QStringList, names);
    const int folder = ::open("watched", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    QVERIFY(FolderWatch::SeesAllChangesOf(folder)); // the scratch directory is on a local disk
    FolderWatch watch;
    const int id = watch.add(folder);
    QVERIFY(id >= 0);
    watch.follow(id);

    QCOMPARE(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-ec"), change}), 0);
    const FolderWatch::Changes changes = watch.take();

    QCOMPARE(changes.lost, lost);
    QStringList reported;
    for (const QByteArray &name : changes.names)
        reported << QString::fromUtf8(name);
    reported.sort();
    QCOMPARE(reported, names);
    // Taken: nothing more until something changes again.
    const FolderWatch::Changes again = watch.take();
    QVERIFY(!again.lost || lost);
    QVERIFY(again.names.isEmpty());
    ::close(folder);
}

// What a watch reported before its listing was shown counts; what the
// watch of the folder shown before reported does not.
void TestFolderWatch::anotherWatchShown()
{
    const int first = ::open("watched", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int second = ::open("watched/sub", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FolderWatch watch;
    watch.follow(watch.add(first));
    const int next = watch.add(second);
    MakeFile("watched/early", 1);
    MakeFile("watched/sub/during-the-reading", 1);
    watch.follow(next);
    MakeFile("watched/sub/later", 1);

    const FolderWatch::Changes changes = watch.take();
    ::close(first);
    ::close(second);
    QVERIFY(!changes.lost);
    QCOMPARE(changes.names, (QSet<QByteArray>{"during-the-reading", "later"}));
}

void TestFolderWatch::nothingShown()
{
    FolderWatch watch;
    QVERIFY(watch.take().lost);
    const int folder = ::open("watched", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    watch.follow(watch.add(folder));
    watch.loseChanges();
    QVERIFY(watch.take().lost);
    QVERIFY(!watch.take().lost);
    watch.follow(-1);
    ::close(folder);
    QVERIFY(watch.take().lost);
}

// A reading on another thread may come to start its watch only after the
// browser, and its watch, are gone: it starts none then.
void TestFolderWatch::startsNoneOnceGone()
{
    auto watch = std::make_unique<FolderWatch>();
    const FolderWatch::Starter starter = watch->starter();
    const int folder = ::open("watched", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(starter.add(folder) >= 0);
    watch.reset();
    QCOMPARE(starter.add(folder), -1);
    ::close(folder);
}

QTEST_GUILESS_MAIN(TestFolderWatch)
#include "tst_folderwatch.moc"
