// Publishing: the page file's bytes, its safe replacement, and the opening.

#include "cannotrunhere.h"
#include "failuretext.h"
#include "faultydisk.h"
#include "gorequest.h"
#include "indexpage.h"
#include "pagefile.h"
#include "publish.h"
#include "scratchdirectory.h"

#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The outcome of a step once it ended, as whoever follows it asks for it.
StepOutcome<QUrl> OutcomeOf(StepTask<QUrl> &task)
{
    // Wait at most a minute, so that a step that hangs ends the run. QVERIFY cannot stand here: on
    // failure it returns without a value, and this function has to return one.
    if (!task.waitFor(std::chrono::minutes(1)))
        qFatal("the step did not end");
    return task.outcome();
}

// The names differ by their number and come to at least 50 bytes each. No files are made for them,
// so a page of any length needs nothing else in the folder.
QList<QByteArray> ManyNames(int count)
{
    QList<QByteArray> names;
    for (int i = 0; i < count; ++i)
        names << "a rather long file name to fill the page, number " + QByteArray::number(i);
    return names;
}

// Publishes in the working directory, held as the window holds the folder
// it shows; returns the page's address.
QUrl Publish(const QString &headline, const QString &subline, const QList<QByteArray> &names,
             PageLines &codeLines, StepControl &control)
{
    // A local, so that the folder is held until PublishIndexPage() has returned; the descriptor
    // passed on is only borrowed from it.
    const HeldFolder folder;
    return PublishIndexPage(headline, subline, names, {folder.fd(), WorkingDirectory()},
                            codeLines, control);
}

// For tests that do not cancel: the control lives just for this call and nobody else gets hold of
// it.
QUrl Publish(const QString &headline, const QString &subline, const QList<QByteArray> &names,
             PageLines &codeLines)
{
    StepControl control;
    return Publish(headline, subline, names, codeLines, control);
}

} // namespace

// Qt Test runs init() and cleanup() around every test function, and around every row where there
// is a _data() function, so that no row sees the files of another. The tests name their files
// relative to the scratch directory.
class TestPublish : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void writesTheCodeLinesAndOpensThePage();
    void twoRunsGiveTheSameFile();
    void multiLineSublineSpansPhysicalLines();
    void permissionBits_data();
    void permissionBits();
    void linkInPlaceOfThePageIsReplaced_data();
    void linkInPlaceOfThePageIsReplaced();
    void failureKeepsTheOldPage_data();
    void failureKeepsTheOldPage();
    void folderOutOfInodesKeepsAHardLinkedPage();
    void cancelledGoKeepsTheOldPage_data();
    void cancelledGoKeepsTheOldPage();
    void pageGoesIntoTheHeldFolder();
    void asAStep();
    void goRequest_data();
    void goRequest();
    void pageUrlKeepsRawDirectoryBytes();

private:
    std::unique_ptr<ScratchDirectory> m_scratch;
};

void TestPublish::init()
{
    m_scratch = std::make_unique<ScratchDirectory>();
}

void TestPublish::cleanup()
{
    // Destroyed here and not by the next assignment in init(), which would build the new directory
    // before it let go of the old one.
    m_scratch.reset();
}

void TestPublish::writesTheCodeLinesAndOpensThePage()
{
    MakeFile("bild.jpg", 4096);
    PageLines codeLines;
    // Must be gone after the run: the lines are replaced, not added to, or the comparison with the
    // expected page fails.
    codeLines << "left over from the last run";

    const QUrl url = Publish(QString::fromUtf8("Seitenüberschrift"), "", {"bild.jpg", "fehlt.txt"},
                             codeLines);

    PageLines expected;
    // The sizes are given by hand here: 4096 for the file made above, and 0 for fehlt.txt, which
    // does not exist but is listed all the same.
    BuildIndexPage(QString::fromUtf8("Seitenüberschrift"), "", {"bild.jpg", "fehlt.txt"}, {4096, 0},
                   expected);
    QCOMPARE(codeLines, expected);
    // The row of the first file: 4096 bytes are shown as 4, that is 4096 / 1024.
    QVERIFY(expected.at(17).contains("(4<font"));

    const QByteArray file = ReadWholeFile("index.html");
    QCOMPARE(file, codeLines.fileBytes());
    QVERIFY(file.startsWith("<!DOCTYPE HTML")); // no byte-order mark
    QVERIFY(file.endsWith("</html>\r\n"));
    // The ü is U+00FC, 252 in decimal, and goes into the file as a character reference.
    QVERIFY(file.contains("Seiten&#252;berschrift"));
    // As many line feeds as CR LF pairs: no line feed stands alone.
    QCOMPARE(file.count('\n'), file.count("\r\n"));

    QCOMPARE(url, QUrl::fromLocalFile(QString::fromUtf8(m_scratch->path()) + "/index.html"));
    // Nothing else is left in the folder: no temporary file, and no fehlt.txt made by looking for
    // it.
    QCOMPARE(EntriesOfWorkingDirectory(), QStringList({"bild.jpg", "index.html"}));
}

void TestPublish::twoRunsGiveTheSameFile()
{
    MakeFile("a.txt", 10);
    PageLines codeLines;

    Publish("Kopf", "Zeile", {"a.txt"}, codeLines);
    const QByteArray first = ReadWholeFile("index.html");
    // A copy, since the second run gets the same codeLines object and fills it anew.
    const PageLines firstLines = codeLines;
    Publish("Kopf", "Zeile", {"a.txt"}, codeLines);

    QCOMPARE(ReadWholeFile("index.html"), first);
    QCOMPARE(codeLines, firstLines); // one copy of the page, not two
}

void TestPublish::multiLineSublineSpansPhysicalLines()
{
    PageLines codeLines;
    Publish("Kopf", "eins<br />\r\nzwei", {}, codeLines);

    // No files, but a subline: its line break lies inside an entry and does not add to the count
    // of entries, only to that of the physical lines below.
    QCOMPARE(codeLines.size(), IndexPageLineCount(0, true));
    const QList<QByteArray> physical = ReadWholeFile("index.html").split('\n');
    QCOMPARE(physical.size(), 26 + 1); // the last line break leaves an empty rest
    // Split at the line feed, each piece keeps its carriage return. It is added as an ordinary
    // literal, because a raw one would take the backslash and the r as two characters.
    QCOMPARE(physical.at(11), R"(    <p><font face="Arial, Helvetica, sans-serif">eins<br />)" "\r");
    QCOMPARE(physical.at(12), "zwei</font></p>\r");
}

void TestPublish::permissionBits_data()
{
    QTest::addColumn<int>("oldMode"); // -1: no page yet
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("newMode");

    // The bits of a new page are 0666 less the umask: 0666 & ~022 is 0644, and in the next row
    // 0666 & ~077 is 0600.
    QTest::newRow("new page: as the umask says") << -1 << 022 << 0644;
    QTest::newRow("new page, strict umask") << -1 << 077 << 0600;
    // Neither old page has the bits its umask would give a new one (0644 here, 0600 in the next
    // row), so a page made without regard to the old one fails both rows.
    QTest::newRow("old page keeps its bits") << 0640 << 022 << 0640;
    QTest::newRow("old page's bits beat the umask") << 0664 << 077 << 0664;
}

void TestPublish::permissionBits()
{
    QFETCH(int, oldMode);
    QFETCH(int, umask);
    QFETCH(int, newMode);

    if (oldMode >= 0) {
        MakeFileWith("index.html", "old");
        // Set outright, since the bits that a file gets when it is made depend on the umask the
        // test was started with.
        QCOMPARE(::chmod("index.html", mode_t(oldMode)), 0);
    }
    // The umask belongs to the whole process. It is put back right after publishing and before the
    // first check, because a failed check returns at once and would leave it to the tests that
    // follow.
    const mode_t previousUmask = ::umask(mode_t(umask));
    PageLines codeLines;
    Publish("Kopf", "", {}, codeLines);
    ::umask(previousUmask);

    struct stat status {};
    // The mask 07777 below drops the file type from st_mode and keeps the permission bits with
    // setuid, setgid and sticky.
    QCOMPARE(::lstat("index.html", &status), 0);
    QVERIFY(S_ISREG(status.st_mode));
    QCOMPARE(status.st_mode & 07777, mode_t(newMode));
    QCOMPARE(ReadWholeFile("index.html"), codeLines.fileBytes());
}

// Anybody may have put the link there: the page takes its place, and what
// it points to stays as it was, or missing.
void TestPublish::linkInPlaceOfThePageIsReplaced_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("link to a file") << QByteArray("elsewhere/precious.txt");
    // Writing through this link would create the missing target, which the count of entries in
    // "elsewhere" would show.
    QTest::newRow("dangling link") << QByteArray("elsewhere/not yet there");
    QTest::newRow("link to a directory") << QByteArray("elsewhere");
}

void TestPublish::linkInPlaceOfThePageIsReplaced()
{
    QFETCH(QByteArray, target);
    MakeDirectory("elsewhere");
    MakeFileWith("elsewhere/precious.txt", "precious");
    // A relative target is resolved from the link's own directory, so it leads into the
    // "elsewhere" made above.
    MakeSymlink(target, "index.html");

    PageLines codeLines;
    Publish("Kopf", "", {}, codeLines);

    struct stat status {};
    // lstat() does not follow links: with stat(), a link to a file that was still in place would
    // pass for a regular file.
    QCOMPARE(::lstat("index.html", &status), 0);
    QVERIFY(S_ISREG(status.st_mode));
    QCOMPARE(ReadWholeFile("index.html"), codeLines.fileBytes());
    QCOMPARE(ReadWholeFile("elsewhere/precious.txt"), "precious");
    // Still only precious.txt: nothing was made at the end of the dangling link, nor inside the
    // directory linked to.
    QCOMPARE(std::distance(std::filesystem::directory_iterator("elsewhere"), {}), 1);
    QCOMPARE(EntriesOfWorkingDirectory(), QStringList({"elsewhere", "index.html"}));
}

void TestPublish::failureKeepsTheOldPage_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");

    QTest::newRow("directory in the way")
            << "directory" << "Datei index.html kann nicht erstellt werden: Ist ein Verzeichnis";
    QTest::newRow("file-size limit") << "size limit"
                                     << QString::fromUtf8("Stream-Write-Fehler: Die Datei ist zu groß");
    QTest::newRow("full disk") << "full tmpfs"
                               << QString::fromUtf8("Stream-Write-Fehler: Auf dem Gerät ist kein "
                                                    "Speicherplatz mehr verfügbar");
}

void TestPublish::failureKeepsTheOldPage()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);

    // Declared outside the branch that fills it, so that the small disk is there until the test
    // ends.
    std::optional<SmallDisk> disk;
    if (fault == "full tmpfs") {
        MakeDirectory("small disk");
        disk.emplace("small disk", 64);
        if (!disk->isMounted())
            CANNOT_RUN_HERE("mounting a small tmpfs needs root");
        // From here on every relative name, and the folder that Publish() holds, is on the small
        // disk.
        QCOMPARE(::chdir("small disk"), 0);
    }

    // Stays empty where a directory is in the way, as there is no old page to compare with then.
    PageLines oldLines;
    if (fault == "directory")
        MakeDirectory("index.html");
    else
        Publish("Alt", "", {"alt.txt"}, oldLines);
    const QStringList entriesBefore = EntriesOfWorkingDirectory();

    // A page far larger than the limit and the small disk.
    const QList<QByteArray> names = ManyNames(2000);
    PageLines codeLines;
    // Stays empty if nothing is thrown, and then differs from the expected message: a Publish()
    // that succeeds fails the test.
    QString caught;
    try {
        // Set only after the old page was published, and local to the try block, so that it is
        // destroyed before the files are checked. 16 * 1024 is 16,384 bytes, while the 2000 names
        // alone take more than 100,000.
        std::optional<FileSizeLimit> limit;
        if (fault == "size limit")
            limit.emplace(16 * 1024);
        Publish("Neu", "", names, codeLines);
    } catch (const Failed &error) {
        caught = FailureText(error.failure());
    }

    QCOMPARE(caught, message);
    QCOMPARE(codeLines.size(), IndexPageLineCount(names.size(), false)); // the new page, though not saved
    QCOMPARE(EntriesOfWorkingDirectory(), entriesBefore); // no temporary file left
    if (fault == "directory")
        QVERIFY(std::filesystem::is_directory("index.html"));
    else
        QCOMPARE(ReadWholeFile("index.html"), oldLines.fileBytes());
}

void TestPublish::cancelledGoKeepsTheOldPage_data()
{
    QTest::addColumn<int>("cancelAfterMs"); // -1: before it starts

    QTest::newRow("cancelled before it starts") << -1;
    // With 0 the cancel still comes from the other thread, about when publishing starts; the later
    // ones may hit any stage of it, or come after its end.
    for (const int ms : {0, 5, 20, 80, 300})
        QTest::addRow("cancelled after %d ms", ms) << ms;
}

// Cancelled from another thread at any moment: where the cancel is taken,
// the old page, whole, and nothing left over; where it came after the
// point of no return, the new page whole and its address.
void TestPublish::cancelledGoKeepsTheOldPage()
{
    QFETCH(int, cancelAfterMs);
    PageLines oldLines;
    Publish("Alt", "", {"alt.txt"}, oldLines);
    const QStringList entriesBefore = EntriesOfWorkingDirectory();
    const QList<QByteArray> names = ManyNames(300'000); // some 100 MB

    // Declared before the thread, which uses it and cancelTaken by reference: both have to outlive
    // it.
    StepControl control;
    bool cancelTaken = false;
    if (cancelAfterMs < 0)
        cancelTaken = control.cancel();
    // Started for the row with -1 too, where it does nothing, so that the join below holds for all
    // rows.
    std::jthread canceller([&] {
        if (cancelAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfterMs));
            cancelTaken = control.cancel();
        }
    });
    PageLines codeLines;
    bool published = false;
    try {
        // True only if an address came back; a cancel leaves it false. Any other exception is not
        // caught here and fails the test.
        published = !Publish("Neu", "", names, codeLines, control).isEmpty();
    } catch (const StepCancelled &) {
    }
    // The thread writes cancelTaken without a lock: only after the join may it be read here.
    canceller.join();

    // Exactly one of the two: cancel() returned true and Publish() threw, or it returned false and
    // the page was published. Both true would be a cancel promised but not kept.
    QCOMPARE(published, !cancelTaken);
    // The same list in both cases, since the old page already had the name index.html.
    QCOMPARE(EntriesOfWorkingDirectory(), entriesBefore);
    if (published)
        QCOMPARE(ReadWholeFile("index.html"), codeLines.fileBytes());
    else
        QCOMPARE(ReadWholeFile("index.html"), oldLines.fileBytes());
    // For -1, 0 and 5 ms the cancel has to win, as so large a page cannot be done by then. For
    // longer waits either end is right.
    if (cancelAfterMs <= 5)
        QVERIFY(!published);
}

// A Go as a step gives what a call gives: the same file, lines and address;
// its dialog tells that every size is in, or that it is too late to cancel;
// and it holds the folder open itself, whatever the caller keeps.
void TestPublish::asAStep()
{
    MakeFile("a.txt", 3000);
    MakeFile("b.txt", 10);
    PageLines direct;
    const QUrl url = Publish("Kopf", "Zeile", {"a.txt", "b.txt"}, direct);
    const QByteArray page = ReadWholeFile("index.html");
    // Removed so that the step has to write the page itself; left there, the file of the direct
    // call would pass the comparison below.
    QCOMPARE(::unlink("index.html"), 0);

    std::optional<PublishStep> step;
    // Watches the folder without keeping it open, which a second shared_ptr would do.
    std::weak_ptr<const HeldFolder> held;
    {
        const auto folder = std::make_shared<const HeldFolder>();
        held = folder;
        // The step gets the descriptor and the shared pointer: the number alone would be of no use
        // once the caller's pointer goes at the end of this block.
        step.emplace("Kopf", "Zeile", QList<QByteArray>{"a.txt", "b.txt"},
                     PageFolder{folder->fd(), WorkingDirectory()}, folder);
    }
    // Let go of by the caller, the folder stays open until the step's
    // thread is done (which lets go of it last).
    QVERIFY(!held.expired() || step->task().waitFor(std::chrono::milliseconds(0)));
    const StepOutcome<QUrl> outcome = OutcomeOf(step->task());

    QCOMPARE(outcome.end, StepEnd::Done);
    // The result may be read only because the check above returns unless the step ended as Done.
    QCOMPARE(*outcome.result, url);
    QCOMPARE(ReadWholeFile("index.html"), page);
    QCOMPARE(step->takeLines(), direct);
    QCOMPARE(step->state(false).text, QString::fromUtf8("index.html wird geschrieben …"));
    QVERIFY(step->state(true).text.contains("nicht mehr abbrechen"));
}

void TestPublish::goRequest_data()
{
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("subline");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("failure"); // empty: written

    QTest::newRow("as typed: the subline's line feeds become CR LF")
            << "Kopf" << "erste\nzweite" << true << QString();
    QTest::newRow("a control character in the headline")
            << "Kopf\x01" << "" << true
            << QString::fromUtf8("Der Text in „Headline“ darf keine Steuerzeichen enthalten (außer "
                                 "Tabulator und Zeilenumbruch); die Eingabe wurde nicht übernommen");
    // U+0085 is a control character beyond ASCII, so a check for codes below 32 would miss it. The
    // escape takes exactly four digits, so the b after it stays a letter.
    QTest::newRow("a C1 control in the subline")
            << "Kopf" << QString::fromUtf8("a\u0085b") << true
            << QString::fromUtf8("Der Text in „Subline“ darf keine Steuerzeichen enthalten (außer "
                                 "Tabulator und Zeilenumbruch); die Eingabe wurde nicht übernommen");
    QTest::newRow("a subline one character too long")
            << "Kopf" << QString(longestPageText + 1, 'x') << true
            << QString::fromUtf8("Der Text in „Subline“ kann höchstens 100.000 Zeichen lang sein; "
                                 "die Eingabe wurde nicht übernommen");
    // The counterpart of the row above: exactly the longest text is still accepted, one character
    // more is not.
    QTest::newRow("a headline just at the limit") << QString(longestPageText, 'x') << "" << true << QString();
    // The message ends without a colon and a reason, unlike that for a directory in the way.
    QTest::newRow("no folder held") << "Kopf" << "" << false
                                    << QString("Datei index.html kann nicht erstellt werden");
}

// A Go as both the window and the command line ask for it: the texts'
// rules are kept here, not only by the window's fields.
void TestPublish::goRequest()
{
    QFETCH(QString, headline);
    QFETCH(QString, subline);
    QFETCH(bool, held);
    QFETCH(QString, failure);
    MakeFile("a.txt", 3000);
    MakeFileWith("index.html", "old page");
    // The folder is left empty here and filled in only for the rows that hold one.
    GoRequest request{headline, subline, {"a.txt"}, {}};
    if (held)
        request.folder = {std::make_shared<const OpenDirectory>(::open(".", O_RDONLY | O_DIRECTORY)),
                          WorkingDirectory()};

    PublishStep step(request);
    const StepOutcome<QUrl> outcome = OutcomeOf(step.task());

    QCOMPARE(outcome.end, failure.isEmpty() ? StepEnd::Done : StepEnd::Failed);
    // No failure gives an empty string, which is what the rows that expect a written page have.
    QCOMPARE(outcome.failure ? FailureText(*outcome.failure) : QString(), failure);
    if (!failure.isEmpty()) {
        QCOMPARE(ReadWholeFile("index.html"), "old page");
        return;
    }
    PageLines expected;
    // replace() changes the string it is called on, hence the copy. "erste\nzweite" becomes
    // "erste\r\nzweite", as the step is expected to have made it.
    BuildIndexPage(headline, QString(subline).replace("\n", "\r\n"), {"a.txt"}, {3000}, expected);
    QCOMPARE(ReadWholeFile("index.html"), expected.fileBytes());
}

// A folder that takes no new file because it is full, not because it
// refuses us: our page, which has a second name, is not overwritten in
// its place, which would change that name's page too.
void TestPublish::folderOutOfInodesKeepsAHardLinkedPage()
{
    MakeDirectory("full");
    // The mount is tried only as root. Few inodes are allowed, so that a handful of small files
    // fills the folder while it still has room for bytes.
    if (::geteuid() != 0 || ::mount("none", "full", "tmpfs", 0, "nr_inodes=6") != 0)
        CANNOT_RUN_HERE("mounting a tmpfs needs root");
    // Unmounts however the test function is left, and so before cleanup() lets go of the scratch
    // directory. MNT_DETACH works even while something in the folder is still open.
    const auto unmount = qScopeGuard([] { ::umount2("full", MNT_DETACH); });
    MakeFileWith("full/index.html", "old page");
    // Two names for one file: bytes written into index.html in place would show in kept.html as
    // well.
    QCOMPARE(::link("full/index.html", "full/kept.html"), 0);
    // Every inode taken.
    for (int i = 0; i < 10; ++i)
        ::close(::open(("full/filler" + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY, 0644));
    // Shows that the loop did fill the folder: its ten files are more than the inodes allowed, and
    // its last opens were free to fail. Without this the save might succeed for want of the fault.
    QVERIFY(::open("full/one more", O_CREAT | O_WRONLY, 0644) < 0);

    const HeldFolder folder("full");
    PageLines lines;
    BuildIndexPage("Neu", "", {"filler0"}, {0}, lines);
    QString caught;
    try {
        SavePageLines(lines, folder.fd(), "index.html");
    } catch (const Failed &error) {
        caught = FailureText(error.failure());
    }

    // Only the start is compared; the system's reason after the colon is left open.
    QVERIFY2(caught.startsWith("Datei index.html kann nicht erstellt werden: "), qPrintable(caught));
    QCOMPARE(ReadWholeFile("full/index.html"), "old page");
    QCOMPARE(ReadWholeFile("full/kept.html"), "old page");
}

// The folder the step holds, though the working directory moves on.
void TestPublish::pageGoesIntoTheHeldFolder()
{
    MakeDirectory("a");
    MakeDirectory("b");
    MakeFile("a/x.txt", 2048);
    // Another size under the same name: if the step looked in the working directory, the page
    // would show the size of this file and not the 2048 bytes of the one in a.
    MakeFile("b/x.txt", 9000);
    MakeFileWith("b/index.html", "b's page");
    // Opened before the change of directory, while the relative name "a" still leads to it.
    const HeldFolder a("a");
    QCOMPARE(::chdir("b"), 0);

    PageLines codeLines;
    StepControl control;
    const QUrl url = PublishIndexPage("Kopf", "", {"x.txt"}, {a.fd(), m_scratch->path() + "/a"},
                                      codeLines, control);

    QCOMPARE(ReadWholeFile("index.html"), "b's page");
    QCOMPARE(ReadWholeFile("../a/index.html"), codeLines.fileBytes());
    // 2048 / 1024 is 2: the size was read through the held folder too, not only the page written
    // there.
    QVERIFY(codeLines.at(17).contains("(2<font"));
    QCOMPARE(url, QUrl::fromLocalFile(QString::fromUtf8(m_scratch->path()) + "/a/index.html"));
}

void TestPublish::pageUrlKeepsRawDirectoryBytes()
{
    // The byte 0xFF occurs in no valid UTF-8, so it would not survive a conversion to QString and
    // back; # and ? would begin a fragment and a query if they were not escaped.
    const QUrl url = IndexPageUrl(m_scratch->path() + "/dir \xFF #?");

    QVERIFY(url.isLocalFile());
    // The encoded path is pure ASCII, and decoding it has to give back the directory's bytes
    // exactly.
    QCOMPARE(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()),
             m_scratch->path() + "/dir \xFF #?/index.html");
}

// A main() without an application object, as these tests need no event loop. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestPublish)
#include "tst_publish.moc"
