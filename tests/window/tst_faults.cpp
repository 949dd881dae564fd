// Faults of the disk and of the files, met through the window: none of them
// loses a good page, blocks the program or goes unreported.

#include "cannotrunhere.h"
#include "faultydisk.h"
#include "formdriver.h"
#include "indexpage.h"
#include "scratchdirectory.h"

#include <QListView>
#include <QTest>

#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// The size cell of the page's row that links `name`.
QByteArray SizeCellOf(const QByteArray &page, const QByteArray &name)
{
    const qsizetype link = page.indexOf("<a href=\"" + name + "\">");
    const qsizetype cellStart = page.indexOf("<td><div align=\"right\">(", link);
    return page.mid(cellStart + 24, page.indexOf('<', cellStart + 24) - cellStart - 24);
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskKeepsTheOldPage();
    void entriesThatAreNoPlainFiles();
    void fileDeletedBeforeGo();
};

void TestFaults::fullDiskKeepsTheOldPage()
{
    ScratchDirectory scratch;
    // A small tmpfs fills up for real; where it cannot be mounted, a
    // file-size limit makes the write fail the same way.
    MakeDirectory("small disk");
    const SmallDisk disk("small disk", 64);
    // CI runs as root: there the disk fills up for real.
    if (UnderCi())
        QVERIFY2(disk.isMounted(), "mounting a small tmpfs needs root");
    QCOMPARE(::chdir("small disk"), 0);
    for (int i = 0; i < 300; ++i)
        MakeFile("a file with a rather long name, to make a large page, number "
                         + QByteArray::number(1000 + i),
                 0);
    FormDriver driver(scratch.path() + "/small disk");
    driver.clickRow("files", 0);
    driver.click("go");
    QCOMPARE(driver.errors, QStringList());
    const QByteArray oldPage = ReadWholeFile("index.html");
    const QStringList entries = EntriesOfWorkingDirectory();

    driver.click("Button1");
    {
        std::optional<FileSizeLimit> limit;
        if (!disk.isMounted())
            limit.emplace(64 * 1024);
        driver.click("go");
    }

    QCOMPARE(driver.errors, QStringList{disk.isMounted()
                                                ? QString::fromUtf8("Stream-Write-Fehler: Auf dem Gerät ist "
                                                                    "kein Speicherplatz mehr verfügbar.")
                                                : QString::fromUtf8("Stream-Write-Fehler: Die Datei ist zu groß.")});
    QCOMPARE(driver.opened.size(), 1); // the first page only
    QCOMPARE(ReadWholeFile("index.html"), oldPage);
    QCOMPARE(EntriesOfWorkingDirectory(), entries); // no temporary file left
    QCOMPARE(driver.shown("html").size(), IndexPageLineCount(300, false)); // the new page, though not saved
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestFaults::entriesThatAreNoPlainFiles()
{
    ScratchDirectory home;
    MakeFifo("fifo");
    MakeSocket("socket");
    MakeSymlink("nowhere", "dangling link");
    MakeDirectory("folder");
    MakeSymlink("folder", "link to a folder");
    MakeFile("sparse 5 GB", 5'000'000'000);
    MakeFile("empty", 0);
    MakeSymlink("sparse 5 GB", "link to the big one");
    FormDriver driver(home.path());

    QCOMPARE(driver.shown("files"), QStringList({"empty", "link to the big one", "sparse 5 GB"}));
    QCOMPARE(driver.shown("dir").mid(driver.shown("dir").size() - 2),
             QStringList({"folder", "link to a folder"}));

    driver.click("Button1");
    driver.click("go");
    QCOMPARE(driver.errors, QStringList());
    const QByteArray page = ReadWholeFile("index.html");
    QCOMPARE(SizeCellOf(page, "empty"), "0");
    QCOMPARE(SizeCellOf(page, "sparse 5 GB"), "4882812");
    QCOMPARE(SizeCellOf(page, "link to the big one"), "4882812");
}

void TestFaults::fileDeletedBeforeGo()
{
    ScratchDirectory home;
    MakeFile("stays.txt", 4096);
    MakeFile("goes.txt", 4096);
    FormDriver driver(home.path());
    driver.click("Button1");
    QCOMPARE(::unlink("goes.txt"), 0); // while the user looks elsewhere

    driver.click("go");

    QCOMPARE(driver.errors, QStringList());
    QCOMPARE(driver.shown("auswahl"), QStringList({"goes.txt", "stays.txt"}));
    const QByteArray page = ReadWholeFile("index.html");
    QCOMPARE(SizeCellOf(page, "goes.txt"), "0");
    QCOMPARE(SizeCellOf(page, "stays.txt"), "4");
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
