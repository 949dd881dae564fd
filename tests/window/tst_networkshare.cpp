// Folders on a network share: a FUSE mirror stands in for one, whose
// entries do not tell their type and whose requests are delayed, or wait
// for as long as the test says, as on a share whose server is gone. The
// window must give what it gives on a local disk, and a step that waits
// can be cancelled, leaving everything as it was, with the window usable.

#include "application.h"
#include "filenamelistmodel.h"
#include "filesize.h"
#include "formdriver.h"
#include "indexpage.h"
#include "scratchdirectory.h"
#include "sharemount.h"
#include "stepdialogs.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QProgressDialog>
#include <QSet>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the user sees, and where the program stands.
struct WindowState
{
    QByteArray workingDirectory;
    QStringList directories;
    QStringList files;
    QStringList chosen;
    bool goEnabled;
    QString volume;
    qsizetype codeLines;
    qsizetype pagesOpened;

    bool operator==(const WindowState &) const = default;
};

WindowState StateOf(const FormDriver &driver)
{
    return {WorkingDirectory(),
            driver.shown("dir"),
            driver.shown("files"),
            driver.shown("auswahl"),
            driver.child<QPushButton>("go")->isEnabled(),
            driver.child<QComboBox>("DriveComboBox1")->currentText(),
            driver.shown("html").size(),
            driver.opened.size()};
}

char *toString(const WindowState &state)
{
    return QTest::toString(QStringLiteral("cwd %1; dir %2; files %3; chosen %4; go %5; volume %6; "
                                          "code %7 lines; %8 pages opened")
                                   .arg(QFile::decodeName(state.workingDirectory),
                                        state.directories.join(u'|'), state.files.join(u'|'),
                                        state.chosen.join(u'|'))
                                   .arg(state.goEnabled)
                                   .arg(state.volume)
                                   .arg(state.codeLines)
                                   .arg(state.pagesOpened));
}

int RowNamed(const FormDriver &driver, const char *list, const QString &name)
{
    return int(driver.shown(list).indexOf(name));
}

// Each thread of a process with its state and where in the kernel it
// waits, for a test that finds it still there.
QString ThreadsOf(qint64 process)
{
    QString threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(process));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + "/stat"));
        QFile wchan(tasks.filePath(task + "/wchan"));
        stat.open(QIODevice::ReadOnly);
        wchan.open(QIODevice::ReadOnly);
        threads += QString::fromLatin1(stat.readAll().trimmed()) + " wchan " + QString::fromLatin1(wchan.readAll()) + '\n';
    }
    return threads;
}

// For the copy of this test that plays a whole run of the program: starts
// in `home` and answers the dialog of the start-up, by "Abbrechen" (and
// then closes the window) or by closing the window; prints what the dialog
// said, what the file list shows and how long the window took to close,
// and leaves as the program does.
int StartAndClose(int argc, char **argv, const QByteArray &home, bool closeDuringStep)
{
    int exitCode = 0;
    {
        QApplication application(argc, argv);
        StepDialogs dialogs(closeDuringStep ? StepDialogs::Answer::CloseWindow
                                            : StepDialogs::Answer::Button);
        Desktop desktop;
        desktop.homeDirectory = [home] { return home; };
        desktop.listVolumes = [] { return QList<QByteArray>{"/"}; };
        TForm1 form(desktop);
        form.show();
        // Once the start-up's dialog was cancelled, as a person closes the
        // window then.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &form, [&] {
            if (!dialogs.shown.isEmpty() && !form.stepping())
                form.close();
        });
        if (!closeDuringStep)
            closer.start(20);
        exitCode = application.exec();
        const qint64 closedAfter = dialogs.sinceAnswer.isValid() ? dialogs.sinceAnswer.elapsed() : -1;
        QStringList files;
        const QAbstractItemModel *model = FindControl<QListView>(&form, "files")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            files << model->index(row, 0).data().toString();
        std::printf("dialog: %s\nfiles: %s\nclosed: %s\n", qPrintable(dialogs.shown.value(0)),
                    qPrintable(files.join(u'|')),
                    closedAfter >= 0 && closedAfter < 1000 ? "within a second" : "late");
        std::fflush(stdout);
    }
    return LeaveProgram(exitCode);
}

} // namespace

class TestNetworkShare : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sameAsOnALocalDisk();
    void sizesFromTheListing();
    void cancelledStepChangesNothing_data();
    void cancelledStepChangesNothing();
    void cancelWhileASizeHangs();
    void fewChosenAreAskedForByName_data();
    void fewChosenAreAskedForByName();
    void closesWhileARequestHangs_data();
    void closesWhileARequestHangs();
    void returnAfterGoListsThePage();
    void pageGoneOnTheServerMeanwhile();

private:
    std::unique_ptr<ScratchDirectory> m_scratch;
};

void TestNetworkShare::init()
{
    m_scratch = std::make_unique<ScratchDirectory>();
}

void TestNetworkShare::cleanup()
{
    m_scratch.reset();
}

// Names, order, sizes and page bytes as on a local copy of the same files,
// with a directory, a link to a file, a dangling link and a file deleted
// between listing and Go; enough files that the lookups overlap.
void TestNetworkShare::sameAsOnALocalDisk()
{
    MakeDirectory("source");
    MakeDirectory("share");
    QCOMPARE(::chdir("source"), 0);
    for (int i = 0; i < 150; ++i)
        MakeFile("Datei " + QByteArray::number(i) + ".dat", qint64(i) * 1537);
    for (const QByteArray &name : {QByteArray("Änderung.txt"), QByteArray("bericht 9.pdf"),
                                   QByteArray("Bericht 10.pdf"), QByteArray("x\xFF.bin"),
                                   QByteArray("gone.txt")})
        MakeFile(name, 4096 + name.size());
    MakeDirectory("docs");
    MakeSymlink("Bericht 10.pdf", "link to a file");
    MakeSymlink("nowhere", "dangling");
    QCOMPARE(::chdir(".."), 0);
    QCOMPARE(QProcess::execute("cp", {"-a", "source", "local"}), 0);
    ShareMount share(m_scratch->path() + "/source", m_scratch->path() + "/share", {.delayMs = 2});
    REQUIRE_MOUNTED(share);

    QStringList pages;
    QList<QStringList> lists;
    for (const QByteArray folder : {"share", "local"}) {
        const QByteArray home = m_scratch->path() + "/" + folder;
        FormDriver driver(home);
        QVERIFY2(driver.errors.isEmpty(), qPrintable(driver.errors.join(u'\n')));
        lists << driver.shown("files") << driver.shown("dir").mid(driver.shown("dir").indexOf(folder));
        driver.click("Button1");
        QVERIFY2(::unlink("gone.txt") == 0, qPrintable(QString::fromLocal8Bit(strerror(errno)) + " in " + QFile::decodeName(WorkingDirectory())));
        driver.click("go");
        QCOMPARE(driver.errors, QStringList());
        QCOMPARE(driver.opened.size(), 1);
        pages << QString::fromLatin1(ReadWholeFile("index.html"));
    }
    QCOMPARE(lists.at(0).size(), 156);
    QCOMPARE(lists.at(0), lists.at(2));
    QCOMPARE(lists.at(1).mid(1), lists.at(3).mid(1)); // the subdirectories
    QCOMPARE(lists.at(1).mid(1), QStringList{"docs"});
    QVERIFY(pages.at(0).contains("<a href=\"gone.txt\">"));
    QCOMPARE(pages.at(0), pages.at(1));
}

// On a share whose listing brings the entries' attributes along, as sshfs's
// does, Go lists the folder afresh and takes every size from that: no
// chosen name is asked for across the network but the one the listing no
// longer holds. The sizes are those at Go, long after the folder was
// entered: a file grown meanwhile, one gone, one become a directory, and a
// link followed. The page is byte for byte the page of a local copy.
void TestNetworkShare::sizesFromTheListing()
{
    MakeDirectory("source");
    MakeDirectory("share");
    QCOMPARE(::chdir("source"), 0);
    for (int i = 0; i < 2000; ++i)
        MakeFile("Bericht über Änderung Nr. " + QByteArray::number(i) + ".pdf", qint64(i) * 1031);
    MakeFile("grown.txt", 100);
    MakeFile("gone.txt", 5000);
    MakeFile("becomes a directory.txt", 5000);
    MakeFile("target.dat", 7000);
    MakeSymlink("target.dat", "link.txt");
    QCOMPARE(::chdir(".."), 0);
    const QByteArray log = m_scratch->path() + "/requests.log";
    ShareMount share(m_scratch->path() + "/source", m_scratch->path() + "/share",
                     {.delayMs = 1, .listingAttributesSeconds = 600, .log = log});
    REQUIRE_MOUNTED(share);

    FormDriver driver(m_scratch->path() + "/share");
    driver.click("Button1");
    QList<QByteArray> chosen;
    const QAbstractItemModel *chosenModel = driver.child<QListView>("auswahl")->model();
    for (int row = 0; row < chosenModel->rowCount(); ++row)
        chosen << chosenModel->index(row, 0).data(FileNameListModel::NameRole).toByteArray();
    QCOMPARE(chosen.size(), 2005);
    // Meanwhile, on the server.
    QCOMPARE(::truncate((m_scratch->path() + "/source/grown.txt").constData(), 9000), 0);
    QCOMPARE(::unlink((m_scratch->path() + "/source/gone.txt").constData()), 0);
    QCOMPARE(::unlink((m_scratch->path() + "/source/becomes a directory.txt").constData()), 0);
    MakeDirectory(m_scratch->path() + "/source/becomes a directory.txt");
    share.forgetListings(); // what the listing at entering brought has expired
    QTest::qWait(1500);      // and so has what the kernel keeps (a second)
    QCOMPARE(::truncate(log.constData(), 0), 0);

    driver.click("go");
    QCOMPARE(driver.errors, QStringList());
    QCOMPARE(driver.opened.size(), 1);

    QSet<QByteArray> askedFor;
    int listings = 0;
    for (const QByteArray &line : ReadWholeFile(log).split('\n')) {
        if (line.startsWith("readdir /"))
            ++listings;
        if (line.startsWith("getattr /") && chosen.contains(line.mid(9)))
            askedFor << line.mid(9);
    }
    QCOMPARE(listings, 1);
    QCOMPARE(askedFor, QSet<QByteArray>{"gone.txt"});

    const HeldFolder local(m_scratch->path() + "/source");
    QList<quint64> sizes;
    for (const QByteArray &name : chosen)
        sizes << FileSizeOf(local.fd(), name);
    PageLines expected;
    BuildIndexPage(QString::fromUtf8("Seitenüberschrift"), "", chosen, sizes, expected);
    const QByteArray page = ReadWholeFile(m_scratch->path() + "/source/index.html");
    QCOMPARE(page, expected.fileBytes());
    QVERIFY(page.contains("grown.txt</font></a></td>\r\n            <td><div align=\"right\">(8<"));
    QVERIFY(page.contains("link.txt</font></a></td>\r\n            <td><div align=\"right\">(6<"));
}

void TestNetworkShare::cancelledStepChangesNothing_data()
{
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<QString>("dialogSays");

    QTest::newRow("entering the share") << QByteArray("enter") << false
                                        << QStringLiteral("Verzeichnis „%1/share“ wird gelesen …");
    QTest::newRow("choosing it as volume") << QByteArray("volume") << true
                                           << QStringLiteral("Verzeichnis „%1/share“ wird gelesen …");
    QTest::newRow("refresh on activation") << QByteArray("refresh") << false
                                           << QStringLiteral("Verzeichnis „%1/share“ wird gelesen …");
    QTest::newRow("Go!") << QByteArray("go") << true << QStringLiteral("Dateigrößen: 0 von 1");
}

// With every request hanging: the dialog comes, is cancelled, and the
// window is as before; another folder can be entered and Go writes there;
// once the share answers again, nothing left over writes to it.
void TestNetworkShare::cancelledStepChangesNothing()
{
    QFETCH(QByteArray, step);
    QFETCH(bool, byEscape);
    QFETCH(QString, dialogSays);
    MakeDirectory("source");
    MakeDirectory("share");
    MakeDirectory("elsewhere");
    MakeFile("elsewhere/x.txt", 10);
    MakeFile("local.txt", 10);
    MakeFile("source/a.txt", 100);
    MakeFileWith("source/index.html", "old page");
    ShareMount share(m_scratch->path() + "/source", m_scratch->path() + "/share",
                     {.hangWhile = m_scratch->path() + "/hang"});
    REQUIRE_MOUNTED(share);

    const bool onTheShare = step == "refresh" || step == "go";
    FormDriver driver(m_scratch->path() + (onTheShare ? "/share" : ""), FormDriver::Volumes::OfTheMachine);
    driver.clickRow("files", RowNamed(driver, "files", onTheShare ? "a.txt" : "local.txt"));
    if (step == "go")
        driver.click("go"); // the page and the code that cancelling must keep
    const WindowState before = StateOf(driver);
    const QByteArray page = ReadWholeFile(m_scratch->path() + "/source/index.html");

    share.hang(true);
    StepDialogs dialogs(byEscape ? StepDialogs::Answer::Escape : StepDialogs::Answer::Button);
    if (step == "enter") {
        driver.doubleClickRow("dir", RowNamed(driver, "dir", "share"));
    } else if (step == "volume") {
        auto *chooser = driver.child<QComboBox>("DriveComboBox1");
        const int share = chooser->findText(QFile::decodeName(m_scratch->path() + "/share"));
        QVERIFY(share >= 0);
        chooser->setCurrentIndex(share);
        emit chooser->activated(share);
        driver.settle();
    } else if (step == "refresh") {
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        driver.settle();
    } else {
        driver.click("go");
    }

    if (dialogSays.contains(u"%1"))
        dialogSays = dialogSays.arg(QFile::decodeName(m_scratch->path()));
    QCOMPARE(dialogs.shown, QStringList{dialogSays});
    QCOMPARE(StateOf(driver), before);
    QCOMPARE(driver.errors, QStringList());

    // Still hanging: the window goes elsewhere and writes a page there.
    if (onTheShare)
        driver.doubleClickRow("dir", RowNamed(driver, "dir", QFileInfo(QFile::decodeName(m_scratch->path())).fileName()));
    driver.doubleClickRow("dir", RowNamed(driver, "dir", "elsewhere"));
    driver.clickRow("files", 0);
    driver.click("go");
    QCOMPARE(driver.errors, QStringList());
    QCOMPARE(driver.opened.size(), before.pagesOpened + 1);
    QVERIFY(QFile::exists(QFile::decodeName(m_scratch->path() + "/elsewhere/index.html")));

    share.hang(false);
    QTest::qWait(1500);
    QCOMPARE(ReadWholeFile(m_scratch->path() + "/source/index.html"), page);
    QCOMPARE(Leftovers(m_scratch->path() + "/source"), QStringList());
}

// Go on a share, where a chosen link leads into another share that stops
// answering: the page's hidden file is begun on the first share while that
// size is still asked for. "Abbrechen" ends the step at once, and the
// hidden file goes with it, though the other share hangs on.
void TestNetworkShare::cancelWhileASizeHangs()
{
    for (const char *folder : {"source", "share", "other", "other share"})
        MakeDirectory(folder);
    MakeFile("source/a.txt", 100);
    MakeFile("other/x.dat", 100);
    MakeSymlink(m_scratch->path() + "/other share/x.dat", "source/link.dat");
    MakeFileWith("source/index.html", "old page");
    ShareMount share(m_scratch->path() + "/source", m_scratch->path() + "/share", {});
    ShareMount other(m_scratch->path() + "/other", m_scratch->path() + "/other share",
                     {.hangWhile = m_scratch->path() + "/hang"});
    REQUIRE_MOUNTED(share);
    REQUIRE_MOUNTED(other);

    FormDriver driver(m_scratch->path() + "/share");
    driver.click("Button1");
    const WindowState before = StateOf(driver);
    other.hang(true);
    QTest::qWait(1100); // what the kernel keeps of the link's target has expired
    StepDialogs dialogs(StepDialogs::Answer::Escape);
    driver.click("go");

    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(StateOf(driver), before);
    QCOMPARE(driver.errors, QStringList());
    QVERIFY2(QTest::qWaitFor([&] { return Leftovers(m_scratch->path() + "/source").isEmpty(); }, 3000),
             qPrintable(Leftovers(m_scratch->path() + "/source").join(u' ')));
    QCOMPARE(ReadWholeFile(m_scratch->path() + "/source/index.html"), "old page");
    other.hang(false);
}

void TestNetworkShare::fewChosenAreAskedForByName_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("listings");
    QTest::newRow("one of 640: asked for by name") << 1 << 0;
    QTest::newRow("20 of 640: the listing pays") << 20 << 1;
}

// A listing goes through the whole folder: where only a few of its files
// are chosen, Go asks for those by name instead.
void TestNetworkShare::fewChosenAreAskedForByName()
{
    QFETCH(int, chosen);
    QFETCH(int, listings);
    MakeDirectory("source");
    MakeDirectory("share");
    for (int i = 0; i < 640; ++i)
        MakeFile("source/Datei " + QByteArray::number(1000 + i) + ".dat", i);
    const QByteArray log = m_scratch->path() + "/requests.log";
    ShareMount share(m_scratch->path() + "/source", m_scratch->path() + "/share",
                     {.delayMs = 1, .listingAttributesSeconds = 600, .log = log});
    REQUIRE_MOUNTED(share);

    FormDriver driver(m_scratch->path() + "/share");
    driver.clickRow("files", 0);
    if (chosen > 1)
        driver.clickRow("files", chosen - 1, Qt::ShiftModifier);
    QCOMPARE(driver.shown("auswahl").size(), chosen);
    share.forgetListings();
    QTest::qWait(1100);
    QCOMPARE(::truncate(log.constData(), 0), 0);
    driver.click("go");
    QCOMPARE(driver.errors, QStringList());

    int listed = 0;
    QSet<QByteArray> askedFor;
    for (const QByteArray &line : ReadWholeFile(log).split('\n')) {
        listed += line.startsWith("readdir /");
        if (line.startsWith("getattr /Datei "))
            askedFor << line.mid(9);
    }
    QCOMPARE(listed, listings);
    QCOMPARE(askedFor.size(), listings ? 0 : chosen);
    QVERIFY(ReadWholeFile(m_scratch->path() + "/source/index.html")
                    .contains("Datei 1000.dat</font></a></td>\r\n            <td><div align=\"right\">(0<"));
}

// On a share whose folders keep their times, whatever is made in them, a
// return after Go lists the page Go wrote: what the folder's stamp says is
// not all a return goes by.
void TestNetworkShare::returnAfterGoListsThePage()
{
    MakeDirectory("source");
    MakeDirectory("share");
    MakeFile("source/a.txt", 100);
    struct stat source {};
    QCOMPARE(::stat("source", &source), 0);
    const timespec anHourAgo[2]{source.st_atim, {source.st_mtim.tv_sec - 3600, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, "source", anHourAgo, 0), 0);
    ShareMount share(m_scratch->path() + "/source", m_scratch->path() + "/share",
                     {.delayMs = 1, .fixedFolderTimes = true});
    REQUIRE_MOUNTED(share);
    FormDriver driver(m_scratch->path() + "/share");
    QCOMPARE(driver.shown("files"), QStringList{"a.txt"});
    driver.click("Button1");
    driver.click("go");
    QCOMPARE(driver.errors, QStringList());

    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    driver.settle();

    QCOMPARE(driver.shown("files"), QStringList({"a.txt", "index.html"}));
}

// The page is deleted on the server while the share's cache still has it:
// Go writes a new one, as where there never was one.
void TestNetworkShare::pageGoneOnTheServerMeanwhile()
{
    MakeDirectory("source");
    MakeDirectory("share");
    MakeFile("source/a.txt", 100);
    MakeFileWith("source/index.html", "old page");
    ShareMount share(m_scratch->path() + "/source", m_scratch->path() + "/share", {});
    REQUIRE_MOUNTED(share);
    FormDriver driver(m_scratch->path() + "/share");
    driver.clickRow("files", RowNamed(driver, "files", "a.txt"));
    struct stat cached {};
    QCOMPARE(::stat((m_scratch->path() + "/share/index.html").constData(), &cached), 0);
    QCOMPARE(::unlink((m_scratch->path() + "/source/index.html").constData()), 0);

    driver.click("go");

    QCOMPARE(driver.errors, QStringList());
    QVERIFY(ReadWholeFile(m_scratch->path() + "/source/index.html").contains("<a href=\"a.txt\">"));
}

void TestNetworkShare::closesWhileARequestHangs_data()
{
    QTest::addColumn<bool>("closeDuringStep");
    QTest::newRow("Abbrechen, then the window closed") << false;
    QTest::newRow("the window closed while the dialog shows") << true;
}

// A home that holds a link into a share that hangs: the start-up's dialog
// is cancelled, or the window closed while it shows; the home is shown
// without the link, and the program is gone within a second of the window
// closing, the request still hanging. Only the thread that waits for it
// stays behind, and only until the share answers: the kernel holds a
// thread whose request a FUSE file system has taken.
void TestNetworkShare::closesWhileARequestHangs()
{
    QFETCH(bool, closeDuringStep);
    MakeDirectory("source");
    MakeDirectory("source/docs");
    MakeDirectory("share");
    MakeDirectory("home");
    MakeFile("home/a.txt", 10);
    MakeSymlink(m_scratch->path() + "/share/docs", "home/into the share");
    ShareMount share(m_scratch->path() + "/source", m_scratch->path() + "/share",
                     {.hangWhile = m_scratch->path() + "/hang"});
    REQUIRE_MOUNTED(share);
    share.hang(true);

    QProcess program;
    program.start(QCoreApplication::applicationFilePath(),
                  {QString::fromLatin1(closeDuringStep ? "--start-and-close" : "--start-cancel-and-close"),
                   QFile::decodeName(m_scratch->path() + "/home")});
    QVERIFY(program.waitForStarted());
    // Its main thread ends: what is left of the process is a zombie, or
    // nothing. Hanging, it would never end; a few seconds for the start of
    // a copy of a test program and for its window to close.
    const QString status = QStringLiteral("/proc/%1/status").arg(program.processId());
    const auto mainThreadEnded = [&] {
        QFile file(status);
        return program.state() == QProcess::NotRunning || !file.open(QIODevice::ReadOnly)
                || file.readAll().contains("State:\tZ");
    };
    QTRY_VERIFY_WITH_TIMEOUT(mainThreadEnded(), 8000);

    share.hang(false);
    // The thread the kernel held goes once the share has answered; on a
    // busy machine the answer may take its time. Where the share had not
    // yet taken the request, the kernel dropped it as the program ended,
    // and nothing is left to wait for (waitForFinished() says false then).
    if (program.state() != QProcess::NotRunning)
        QVERIFY2(program.waitForFinished(30000), qPrintable(ThreadsOf(program.processId())));
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(output.section(u'\n', 0, 0),
             QStringLiteral("dialog: Verzeichnis „%1/home“ wird gelesen …").arg(QFile::decodeName(m_scratch->path())));
    QCOMPARE(output.section(u'\n', 1, 1), QStringLiteral("files: a.txt"));
    if (closeDuringStep)
        QCOMPARE(output.section(u'\n', 2, 2), QStringLiteral("closed: within a second"));
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--start-cancel-and-close") == 0)
        return StartAndClose(argc, argv, argv[2], false);
    if (argc == 3 && qstrcmp(argv[1], "--start-and-close") == 0)
        return StartAndClose(argc, argv, argv[2], true);
    QApplication application(argc, argv);
    TestNetworkShare test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_networkshare.moc"
