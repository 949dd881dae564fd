// Sizes of the entries a directory can hold, looked up by bare name in the
// directory held open.

#include "filesize.h"
#include "scratchdirectory.h"

#include <QTest>

#include <atomic>
#include <stop_token>

#include <memory>
#include <fcntl.h>
#include <unistd.h>

// Checks file sizes looked up by bare name against a folder held open as a descriptor. The setup
// fills a scratch directory with one entry of many kinds and opens it; the tests then pass that
// descriptor to FileSizeOf for single names and to FileSizesOf for lists. Anything that is not a
// regular file, or a link to one, must give 0.
class TestFileSize : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sizeOf_data();
    void sizeOf();
    void inTheHeldFolderWhateverTheWorkingDirectory();
    void concurrentlyAsOneAfterTheOther();

private:
    std::unique_ptr<ScratchDirectory> m_scratch;
    // Opened once in initTestCase and used by each test; -1 means not open.
    int m_folder = -1;
};

void TestFileSize::initTestCase()
{
    // Has to come first: the names below are relative, and the "." opened at the end must be the
    // folder they were made in.
    m_scratch = std::make_unique<ScratchDirectory>();
    MakeFile("empty", 0);
    MakeFileWith("1023 bytes", QByteArray(1023, 'x'));
    MakeFile("1024 bytes", 1024);
    MakeFile("1,048,575 bytes", 1'048'575);
    // Above 4,294,967,295, so a size cut to 32 bits would come out as 705,032,704.
    MakeFile("sparse 5 GB", 5'000'000'000);
    MakeFile("a\xFF\xFE.bin", 7);
    MakeDirectory("directory");
    MakeFifo("fifo");
    MakeSocket("socket");
    // The target comes first, then the name of the link.
    MakeSymlink("1024 bytes", "link to a file");
    MakeSymlink("directory", "link to a directory");
    MakeSymlink("gone", "dangling link");
    m_folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(m_folder >= 0);
}

void TestFileSize::cleanupTestCase()
{
    ::close(m_folder);
    // Reset here, after the descriptor is closed, rather than whenever the test object is
    // destroyed.
    m_scratch.reset();
}

void TestFileSize::sizeOf_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<quint64>("size");

    QTest::newRow("empty file") << QByteArray("empty") << quint64(0);
    QTest::newRow("1023 bytes") << QByteArray("1023 bytes") << quint64(1023);
    QTest::newRow("1024 bytes") << QByteArray("1024 bytes") << quint64(1024);
    QTest::newRow("1,048,575 bytes") << QByteArray("1,048,575 bytes") << quint64(1'048'575);
    QTest::newRow("sparse, over 4 GiB") << QByteArray("sparse 5 GB") << quint64(5'000'000'000);
    QTest::newRow("name not UTF-8") << QByteArray("a\xFF\xFE.bin") << quint64(7);
    // The link is followed: its own size would be the length of its target's path, 10.
    QTest::newRow("link to a file") << QByteArray("link to a file") << quint64(1024);
    QTest::newRow("missing") << QByteArray("missing") << quint64(0);
    QTest::newRow("directory") << QByteArray("directory") << quint64(0);
    QTest::newRow("link to a directory") << QByteArray("link to a directory") << quint64(0);
    QTest::newRow("dangling link") << QByteArray("dangling link") << quint64(0);
    // Opening a FIFO for reading can block until a writer comes, so a lookup that opened it could
    // hang the test.
    QTest::newRow("FIFO, never opened") << QByteArray("fifo") << quint64(0);
    QTest::newRow("socket") << QByteArray("socket") << quint64(0);
    QTest::newRow("empty name") << QByteArray() << quint64(0);
    // Twelve bytes: the ten of an existing name, a NUL and an x. Passed on as a C string it would
    // end at the NUL and find the 1024-byte file.
    QTest::newRow("NUL cuts no name short") << QByteArray("1024 bytes\0x", 12) << quint64(0);
    // As a path this would lead back to an existing file, so 0 shows that a name with a slash is
    // turned down.
    QTest::newRow("a slash leaves no folder") << QByteArray("directory/../1024 bytes") << quint64(0);
}

void TestFileSize::sizeOf()
{
    QFETCH(QByteArray, name);
    QFETCH(quint64, size);
    QCOMPARE(FileSizeOf(m_folder, name), size);
}

// A name means the file of that name in the folder held, even where the
// working directory has a file of the same name meanwhile.
void TestFileSize::inTheHeldFolderWhateverTheWorkingDirectory()
{
    ScratchDirectory other; // a new working directory, for this test only
    MakeFile("1024 bytes", 3000);
    MakeFile("only here", 10);
    QCOMPARE(FileSizeOf(m_folder, "1024 bytes"), quint64(1024));
    QCOMPARE(FileSizeOf(m_folder, "only here"), quint64(0));
    QCOMPARE(FileSizesOf(m_folder, {"only here", "1024 bytes"}), QList<quint64>({0, 1024}));
}


// The sizes looked up side by side are those looked up one after the
// other, in order, whatever the entry; stopped, the rest stay 0.
void TestFileSize::concurrentlyAsOneAfterTheOther()
{
    // These 13 names are the ones repeated below by i % 13; a change in their number must be made
    // there too.
    QList<QByteArray> names{"empty", "1023 bytes", "sparse 5 GB", "a\xFF\xFE.bin", "directory",
                            "fifo", "socket", "link to a file", "link to a directory",
                            "dangling link", "missing", "", QByteArray("nul\0byte", 8)};
    for (int i = 0; i < 500; ++i) {
        const QByteArray name = "file " + QByteArray::number(i);
        // Sizes differ from file to file, from 0 up to 499 * 997 = 497,503, so results in the
        // wrong order show up.
        MakeFile(name, qint64(i) * 997);
        names << name << names.at(i % 13);
    }
    QList<quint64> oneAfterTheOther;
    for (const QByteArray &name : std::as_const(names))
        oneAfterTheOther << FileSizeOf(m_folder, name);

    std::atomic<qsizetype> lookedUp = 0;
    QCOMPARE(FileSizesOf(m_folder, names, {}, &lookedUp), oneAfterTheOther);
    QCOMPARE(lookedUp.load(), names.size());

    // Stopped before the call starts, so the outcome does not depend on timing: the list keeps its
    // full length and holds only zeros.
    std::stop_source stop;
    stop.request_stop();
    QCOMPARE(FileSizesOf(m_folder, names, stop.get_token()), QList<quint64>(names.size(), 0));
}

QTEST_APPLESS_MAIN(TestFileSize)
#include "tst_filesize.moc"
