// Reading a directory for the file browser, and entering one.

#include "directorylisting.h"
#include "directorypath.h"
#include "failuretext.h"
#include "namecollation.h"
#include "scratchdirectory.h"

#include <QSet>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <memory>

// Real entries are made on disk, read back, and compared with what a listing should hold. init
// gives each test, and each row of a table, a new scratch directory, and cleanup takes it away.
// Entries are mostly made by relative names and then read through m_scratch->path(), so the
// scratch directory has to be the working directory when a test begins. ReadDirectory reads in one
// go, DirectoryReading does the same with counters and a way to stop, and ChangeWorkingDirectory
// enters what was read.
class TestDirectoryListing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsFilesAndSubdirectoriesSorted();
    void neverOpensWhatItLists();
    void failures_data();
    void failures();
    void entersDirectories();
    void readingCanBeWatchedAndStopped();
    void aLargeFolderIsReadWhole();

private:
    std::unique_ptr<ScratchDirectory> m_scratch;
};

void TestDirectoryListing::init()
{
    m_scratch = std::make_unique<ScratchDirectory>();
}

void TestDirectoryListing::cleanup()
{
    // Destroyed here and not left to the next init: the assignment there would build the new
    // directory before the old one was destroyed.
    m_scratch.reset();
}

void TestDirectoryListing::listsFilesAndSubdirectoriesSorted()
{
    for (const QByteArray &name : {QByteArray("b.txt"), QByteArray("a.txt"), QByteArray("A.txt"),
                                   QByteArray("Zebra"), QByteArray("\xC3\xA4pfel"),
                                   QByteArray("x\xFF"), QByteArray("index.html"),
                                   QByteArray(".hidden")})
        MakeFile(name, 1);
    MakeDirectory("docs");
    MakeDirectory("Bilder");
    MakeDirectory(".git");
    // The target comes first, then the name of the link. Links are sorted by what they lead to, so
    // these three end up among the files, among the subdirectories and in neither list.
    MakeSymlink("b.txt", "link to a file");
    MakeSymlink("docs", "link to a directory");
    MakeSymlink("nowhere", "dangling");
    MakeFifo("fifo");
    MakeSocket("socket");

    const DirectoryListing listing = ReadDirectory(m_scratch->path());

    // Case does not order names; names alike but for case go by their bytes.
    const QList<QByteArray> files{"A.txt", "a.txt", "\xC3\xA4pfel", "b.txt", "index.html",
                                  "link to a file", "x\xFF", "Zebra"};
    // The dangling link, the FIFO, the socket and the names starting with a dot must be missing
    // from both lists.
    QCOMPARE(listing.files, files);
    QCOMPARE(listing.subdirectories, QList<QByteArray>({"Bilder", "docs", "link to a directory"}));
}

void TestDirectoryListing::neverOpensWhatItLists()
{
    // A FIFO opened for reading would block until a writer comes.
    MakeFifo("fifo");
    // The plain file shows that the directory was really read; an empty list could also come from
    // a reading that found nothing.
    MakeFile("file", 0);
    QCOMPARE(ReadDirectory(".").files, QList<QByteArray>{"file"});
}

void TestDirectoryListing::failures_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("message");

    // The reasons in German, though the C library speaks English here.
    QTest::newRow("missing") << QByteArray("gone")
                             << QString::fromUtf8("Verzeichnis „gone“ kann nicht geöffnet werden: "
                                                  "Datei oder Verzeichnis nicht gefunden");
    QTest::newRow("a file") << QByteArray("file")
                            << QString::fromUtf8("Verzeichnis „file“ kann nicht geöffnet werden: "
                                                 "Ist kein Verzeichnis");
    QTest::newRow("a link to itself")
            << QByteArray("loop")
            << QString::fromUtf8("Verzeichnis „loop“ kann nicht geöffnet werden: "
                                 "Zu viele Ebenen aus symbolischen Links");
    // The byte 0xFF appears as ÿ and the line feed as a visible symbol, so the message stays on
    // one line whatever the name contains.
    QTest::newRow("name not UTF-8, with a line feed")
            << QByteArray("g\xFF\none")
            << QString::fromUtf8("Verzeichnis „gÿ␊one“ kann nicht geöffnet werden: "
                                 "Datei oder Verzeichnis nicht gefunden");
}

void TestDirectoryListing::failures()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, message);
    MakeFile("file", 0);
    // A link that names itself never resolves, so opening it ends with the system's limit on links
    // followed.
    MakeSymlink("loop", "loop");
    // Noted before the attempt, as a failed reading must leave the working directory where it was.
    const QByteArray before = CurrentDirectory();
    std::setlocale(LC_ALL, "C.UTF-8");

    // Stays empty if nothing is thrown, so a reading that wrongly succeeds fails the comparison
    // below.
    QString caught;
    try {
        ReadDirectory(path);
    } catch (const Failed &error) {
        caught = FailureText(error.failure());
    }
    QCOMPARE(caught, message);
    QCOMPARE(CurrentDirectory(), before);
}

void TestDirectoryListing::entersDirectories()
{
    MakeDirectory("sub \xFF");
    // After this the subdirectory is the working directory, which is why the entries that follow
    // are made by full paths.
    ChangeWorkingDirectory(ReadDirectory(m_scratch->path() + "/sub \xFF"));
    QCOMPARE(CurrentDirectory(), m_scratch->path() + "/sub \xFF");

    // The directory read is the one entered, though its path now leads
    // elsewhere: the lists must show the working directory.
    MakeDirectory(m_scratch->path() + "/read");
    MakeFile(m_scratch->path() + "/read/in the read one", 1);
    const DirectoryListing listing = ReadDirectory(m_scratch->path() + "/read");
    // Renaming leaves the directory held by the listing the same one under a new name. With a new
    // directory put at the old path, entering by path would end in "read" instead of "moved".
    QVERIFY(std::rename((m_scratch->path() + "/read").constData(), (m_scratch->path() + "/moved").constData()) == 0);
    MakeDirectory(m_scratch->path() + "/read");
    ChangeWorkingDirectory(listing);
    QCOMPARE(CurrentDirectory(), m_scratch->path() + "/moved");
}

// Links are looked up, side by side, and counted as they are; a reading
// stopped before it began keeps the open directory and lists nothing.
void TestDirectoryListing::readingCanBeWatchedAndStopped()
{
    QList<QByteArray> expected;
    for (int i = 0; i < 60; ++i) {
        MakeFile("file " + QByteArray::number(i), 1);
        MakeSymlink("file " + QByteArray::number(i), "link " + QByteArray::number(i));
        expected << "file " + QByteArray::number(i) << "link " + QByteArray::number(i);
    }
    MakeSymlink("nowhere", "dangling");

    DirectoryReading reading(m_scratch->path());
    const DirectoryListing listing = reading.read();
    // 60 files, 60 links to them and the dangling link make 121 entries.
    QCOMPARE(reading.entriesRead(), 121);
    // The files need no look-up; the 60 links and the dangling one do, which makes 61. The
    // dangling link counts as looked up although it leads nowhere.
    QCOMPARE(reading.entriesToLookUp(), 61);
    QCOMPARE(reading.entriesLookedUp(), 61);
    // Compared as sets, because the expected names are in the order they were made. The order is
    // checked next, against ReadDirectory.
    QCOMPARE(QSet<QByteArray>(listing.files.begin(), listing.files.end()),
             QSet<QByteArray>(expected.begin(), expected.end()));
    QCOMPARE(listing.files, ReadDirectory(m_scratch->path()).files);

    DirectoryReading stopped(m_scratch->path());
    std::stop_source stop;
    // Requested before read is called, so the reading finds the stop at its start and the outcome
    // doesn't depend on timing.
    stop.request_stop();
    const DirectoryListing answered = stopped.read(stop.get_token());
    QCOMPARE(answered.path, m_scratch->path());
    // The listing still holds the open directory, and its path is set, although no names were
    // read.
    QVERIFY(answered.directory);
    QCOMPARE(answered.files, QList<QByteArray>());
    QCOMPARE(stopped.answeredSoFar().files, QList<QByteArray>());
}

// A folder whose entries the system hands out in many batches: each entry
// is read once, none is lost between two batches.
void TestDirectoryListing::aLargeFolderIsReadWhole()
{
    QList<QByteArray> files;
    QList<QByteArray> subdirectories;
    QList<QByteArray> hidden;
    const QByteArray padding(40, 'x');
    for (int i = 0; i < 12000; ++i) {
        const QByteArray number = QByteArray::number(i);
        // Of the 12000 numbers, 12 give folders, 12 give a pair of hidden files and 11976 give
        // plain files.
        if (i % 1000 == 0) {
            MakeDirectory("folder " + number);
            subdirectories << "folder " + number;
        } else if (i % 1000 == 1) {
            MakeFile(".kept " + number, 0);
            hidden << ".kept " + number;
            MakeFile(".dropped " + number, 0);
        } else {
            MakeFile("file " + number + " " + padding + "\xC3\xA4", 0);
            files << "file " + number + " " + padding + "\xC3\xA4";
        }
    }
    SortForDisplay(files);
    SortForDisplay(subdirectories);

    // The filter is asked about hidden names: those starting with ".kept" go to hiddenKept, while
    // the ".dropped" ones must turn up nowhere.
    DirectoryReading reading(m_scratch->path(), [](QByteArrayView name) { return name.startsWith(".kept"); });
    const DirectoryListing listing = reading.read();
    // 11976 files and 12 folders make 11988. Hidden names aren't counted, not even the kept ones.
    QCOMPARE(reading.entriesRead(), files.size() + subdirectories.size());
    QCOMPARE(listing.files.size(), files.size());
    QCOMPARE(listing.files, files);
    QCOMPARE(listing.subdirectories, subdirectories);
    QCOMPARE(QSet<QByteArray>(listing.hiddenKept.begin(), listing.hiddenKept.end()),
             QSet<QByteArray>(hidden.begin(), hidden.end()));
    // A name listed twice would vanish in the sets above, so the number of names is compared as
    // well.
    QCOMPARE(listing.hiddenKept.size(), hidden.size());
}

QTEST_APPLESS_MAIN(TestDirectoryListing)
#include "tst_directorylisting.moc"
