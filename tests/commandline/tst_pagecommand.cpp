// The page commands: the program run as a script runs it, with no display.
// They write the bytes the window writes for the same inputs, take a page
// back exactly or not at all, say what failed and why, and stop on Ctrl+C
// with nothing changed up to the point of no return.

#include "faultydisk.h"
#include "indexpage.h"
#include "otheruser.h"
#include "cannotrunhere.h"
#include "scratchdirectory.h"
#include "terminalsteps.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QProcess>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <sched.h>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a mount namespace of its own, covers /proc with an empty file system,
// as if it were not mounted; the rest of the machine keeps it. Only /proc's
// own mount is made private first, since / is no mount point in a chroot,
// and the cover is mounted rather than /proc unmounted, since an unmount
// would spread to the rest of the machine where / is shared. For a child
// between fork and exec: no call here allocates.
bool HideProc()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k,mode=555") == 0;
}

// Each case runs the built program in a child process and compares its exit status, its output and
// the index.html it leaves with what is expected. Expected pages are built in this process by
// PageOf, so program and test must agree byte for byte. Most tests go through RunProgram, which
// waits for the child's end and returns a Run; the Ctrl+C test needs a terminal and starts the
// program through QProcess instead. The tests name files relative to the working directory but
// hand the program the scratch folder's path, so both must be the same folder from init to
// cleanup.
struct Run
{
    // -1 also stands for a program ended by a signal. Exit codes run from 0 to 255, so it matches
    // no expected status.
    int status = -1;
    QByteArray output;
    QByteArray errors;
};

// The program without any display, and with a platform that does not
// exist: a page command that loaded one would fail.
QProcessEnvironment ScriptEnvironment()
{
    // All but the display settings is inherited from the test's own environment, the locale
    // included.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    return environment;
}

// Started as a shell starts it, with the arguments' bytes as they are
// (QProcess would pass them through QString, which not every name
// survives), its output gathered in files outside the folder at work.
Run RunProgram(const QList<QByteArray> &arguments,
               const QProcessEnvironment &environment = ScriptEnvironment(),
               const std::function<void()> &beforeStart = {}, const QByteArray &program = POMADUX_PROGRAM)
{
    QTemporaryFile output, errors;
    if (!output.open() || !errors.open())
        qFatal("no temporary files");
    std::vector<QByteArray> texts{program};
    for (const QByteArray &argument : arguments)
        texts.push_back(argument);
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> variables;
    for (const QString &variable : environment.toStringList())
        variables.push_back(variable.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output.handle(), STDOUT_FILENO);
        ::dup2(errors.handle(), STDERR_FILENO);
        if (beforeStart)
            beforeStart();
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        qFatal("cannot run the program");
    output.seek(0);
    errors.seek(0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output.readAll(), errors.readAll()};
}

// What the program itself said on standard error. Built with the
// sanitizers, whose runtime needs /proc and a thread of its own and says so
// where it has neither, only the program's own lines count.
QByteArray ProgramsOwnLines(const QByteArray &errors)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    QList<QByteArray> lines = errors.split('\n');
    lines.removeIf([](const QByteArray &line) { return !line.isEmpty() && !line.startsWith("pomadux: "); });
    return lines.join('\n');
#endif
#endif
    return errors;
}

// Removes `name` in the folder open as `folder`, with all below it, by
// descriptors: a tree deeper than a path may be long can be removed no
// other way.
void RemoveTreeAt(int folder, const char *name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(folder, name, 0);
        return;
    }
    DIR *entries = ::fdopendir(fd);
    while (const dirent *entry = entries ? ::readdir(entries) : nullptr) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            RemoveTreeAt(fd, entry->d_name);
    }
    if (entries)
        ::closedir(entries);
    ::unlinkat(folder, name, AT_REMOVEDIR);
}

// The size at an index belongs to the name at the same index, and the page keeps the order given.
// A subline of several lines is passed with "\r\n" between them.
QByteArray PageOf(const QString &headline, const QString &subline, const QList<QByteArray> &names,
                  const QList<quint64> &sizes)
{
    PageLines lines;
    BuildIndexPage(headline, subline, names, sizes, lines);
    return lines.fileBytes();
}

} // namespace

class TestPageCommand : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowsThatFallAwayAreToldInAFewLines_data();
    void rowsThatFallAwayAreToldInAFewLines();
    void writesWhatTheWindowWrites_data();
    void writesWhatTheWindowWrites();
    void allTakesWhatSelectAllTakes();
    void updateKeepsTextsAndFilesStillThere();
    void updateRefusesAnyOtherPage_data();
    void updateRefusesAnyOtherPage();
    void updateTakesBackWhatTheWindowTakesBack_data();
    void updateTakesBackWhatTheWindowTakesBack();
    void updateOfAPageReplacedMeanwhile();
    void linksOfOthersAreNotFollowed_data();
    void linksOfOthersAreNotFollowed();
    void failures_data();
    void failures();
    void wrongUsage_data();
    void wrongUsage();
    void interrupted_data();
    void interrupted();
    void endedBySignals_data();
    void endedBySignals();
    void interruptedOnceDecided();
    void printsWhereNobodyReads_data();
    void printsWhereNobodyReads();
    void unusualPlaces_data();
    void unusualPlaces();

private:
    std::unique_ptr<ScratchDirectory> m_root;
};

void TestPageCommand::init()
{
    m_root = std::make_unique<ScratchDirectory>();
}

void TestPageCommand::cleanup()
{
    m_root.reset();
}

void TestPageCommand::writesWhatTheWindowWrites_data()
{
    QTest::addColumn<QByteArray>("headline");
    QTest::addColumn<QByteArray>("subline"); // as typed, with line feeds
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QList<quint64>>("sizes");

    QTest::newRow("plain") << QByteArray("Fotos") << QByteArray() << QList<QByteArray>{"a.txt"}
                           << QList<quint64>{100};
    // The literal is split after \x9F because a hex escape takes every hex digit that follows, and
    // the "e" would become part of it. The names are deliberately unsorted: named files keep the
    // order of the command line.
    QTest::newRow("umlauts, euro, markup, a multi-line subline")
            << QByteArray("<b>Gr\xC3\xBC\xC3\x9F" "e</b> & \xE2\x82\xAC")
            << QByteArray("erste Zeile<br />\nzweite\n") << QList<QByteArray>{"b.txt", "a.txt"}
            << QList<quint64>{2048, 100};
    // Names that need escaping in HTML or in a link, one that reads like a link with a scheme, one
    // with bytes that are never valid in UTF-8, and one that passes as a name only because it
    // stands after "--".
    QTest::newRow("hostile and non-UTF-8 names")
            << QByteArray("T") << QByteArray()
            << QList<QByteArray>{"a \"q\" & <t>.html", " x ", "100%", "mailto:x", "raw \xFF\xFE",
                                 "--looks-like-an-option"}
            << QList<quint64>{1, 2, 3, 4, 5, 6};
    // 5,000,000,000 does not fit in 32 bits; cut down to them it would become 705,032,704.
    QTest::newRow("0 bytes and 5 GB") << QByteArray("Gro\xC3\x9F") << QByteArray()
                                      << QList<QByteArray>{"empty", "huge.iso"}
                                      << QList<quint64>{0, 5'000'000'000};
}

// The same bytes as a Go of the window with the same texts and names.
void TestPageCommand::writesWhatTheWindowWrites()
{
    QFETCH(QByteArray, headline);
    QFETCH(QByteArray, subline);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QList<quint64>, sizes);
    // The program is told names only and has to find the sizes on disk, so the files really get
    // them.
    for (qsizetype i = 0; i < names.size(); ++i)
        MakeFile(names.at(i), qint64(sizes.at(i)));
    // The command line takes plain line feeds and the page holds "\r\n": "zweite\n" is expected as
    // "zweite\r\n".
    const QByteArray expected = PageOf(QString::fromUtf8(headline),
                                       QString::fromUtf8(subline).replace("\n", "\r\n"), names, sizes);
    QList<QByteArray> arguments{"--write", m_root->path(), "--headline", headline};
    // Without a subline the option is left out, which must give the same page as an empty text.
    if (!subline.isEmpty())
        arguments << "--subline" << subline;
    arguments << "--" << names;

    const Run printed = RunProgram(arguments + QList<QByteArray>{"--print"});
    QCOMPARE(printed.status, 1); // after "--", "--print" is a name, and no file's
    QVERIFY(printed.errors.contains("\xE2\x80\x9E--print\xE2\x80\x9C"));
    // Places 0 to 3 hold --write, the folder, --headline and its text, so 4 is the first place
    // after them and still before "--", where --print counts as an option.
    arguments.insert(4, "--print");
    const Run toOutput = RunProgram(arguments);
    QCOMPARE(toOutput.errors, QByteArray());
    QCOMPARE(toOutput.status, 0);
    QCOMPARE(toOutput.output, expected);
    // Neither run so far may have written a page, so the one compared below can only come from the
    // third.
    QVERIFY(!QFile::exists("index.html"));

    arguments.removeAt(4);
    const Run written = RunProgram(arguments);
    QCOMPARE(written.errors, QByteArray());
    QCOMPARE(written.status, 0);
    QCOMPARE(written.output, QByteArray());
    QCOMPARE(ReadWholeFile("index.html"), expected);
    QCOMPARE(Leftovers(), QStringList());
}

// --all: the files, sorted as the window lists them, without index.html,
// hidden names, folders, or what is not a file.
void TestPageCommand::allTakesWhatSelectAllTakes()
{
    MakeFile("b.txt", 10);
    MakeFile("A.txt", 20);
    MakeFile("file10", 1);
    MakeFile("file9", 1);
    MakeFile(".hidden", 1);
    MakeDirectory("folder");
    MakeSymlink("A.txt", "link to A");
    MakeSymlink("folder", "link to folder");
    // --write replaces a page the program did not write, which --update refuses.
    MakeFileWith("index.html", "old page");
    // file9 comes before file10, as numbers compare; byte by byte it would be the other way round.
    // The link to a file is taken, with the 20 bytes of its target, and the link to a folder is
    // not.
    const QList<QByteArray> expected{"A.txt", "b.txt", "file9", "file10", "link to A"};

    const Run run = RunProgram({"--write", m_root->path(), "--headline", "Alle", "--all"});

    QCOMPARE(run.status, 0);
    QCOMPARE(ReadWholeFile("index.html"), PageOf("Alle", "", expected, {20, 10, 1, 1, 20}));
}

void TestPageCommand::rowsThatFallAwayAreToldInAFewLines_data()
{
    QTest::addColumn<int>("gone");
    QTest::addColumn<QString>("last"); // the last line said
    QTest::newRow("ten, each by name") << 10 << QString::fromUtf8("pomadux: „gone 9.txt“ ist nicht mehr da und fällt weg");
    QTest::newRow("eleven") << 11 << QString::fromUtf8("pomadux: und 1 weitere Zeile fällt weg");
    QTest::newRow("1,234") << 1234 << QString::fromUtf8("pomadux: und 1.224 weitere Zeilen fallen weg");
}

// A page whose files are gone says so in at most eleven lines, however
// many rows it had: the first ten by name, then how many more.
void TestPageCommand::rowsThatFallAwayAreToldInAFewLines()
{
    QFETCH(int, gone);
    QFETCH(QString, last);
    MakeFile("kept.txt", 10);
    QList<QByteArray> rows{"kept.txt"};
    for (int i = 0; i < gone; ++i)
        rows << "gone " + QByteArray::number(i) + ".txt";
    MakeFileWith("index.html", PageOf("Alt", "", rows, QList<quint64>(rows.size(), 0)));

    const Run run = RunProgram({"--update", m_root->path()});

    QCOMPARE(run.status, 0);
    const QStringList lines = QString::fromUtf8(run.errors).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), std::min(gone, 10) + (gone > 10 ? 1 : 0));
    QCOMPARE(lines.first(), QString::fromUtf8("pomadux: „gone 0.txt“ ist nicht mehr da und fällt weg"));
    QCOMPARE(lines.last(), last);
    QCOMPARE(ReadWholeFile("index.html"), PageOf("Alt", "", {"kept.txt"}, {10}));
}

void TestPageCommand::updateKeepsTextsAndFilesStillThere()
{
    MakeFile("a.txt", 1024);
    MakeFile("b.txt", 2048);
    MakeFile("raw \xFF.txt", 3072);
    MakeFile("new.txt", 4096);
    MakeFile("newer.txt", 5120);
    const QString headline = QString::fromUtf8("Grüße & <i>€</i>");
    const QString subline = "eins\r\nzwei";
    // The old page lists its files unsorted and with the size 1, so that a kept order and a
    // freshly read size both show in the new page.
    MakeFileWith("index.html", PageOf(headline, subline, {"raw \xFF.txt", "b.txt", "a.txt"}, {1, 1, 1}));
    ::unlink("b.txt");
    MakeFile("a.txt", 9000); // sizes are taken afresh

    // a.txt is on the page already: it keeps its place and is not listed twice. The new names
    // follow in the order given, newer.txt before new.txt.
    const Run run = RunProgram({"--update", m_root->path(), "--add", "newer.txt", "new.txt", "a.txt"});

    QCOMPARE(run.status, 0);
    // A file that has gone is reported on standard error but is no failure; the status stays 0.
    QCOMPARE(run.errors, QString::fromUtf8("pomadux: „b.txt“ ist nicht mehr da und fällt weg\n").toUtf8());
    QCOMPARE(ReadWholeFile("index.html"),
             PageOf(headline, subline, {"raw \xFF.txt", "a.txt", "newer.txt", "new.txt"},
                    {3072, 9000, 5120, 4096}));

    // Again with nothing to add: the page that is there, with today's sizes.
    const QByteArray before = ReadWholeFile("index.html");
    QCOMPARE(RunProgram({"--update", m_root->path()}).status, 0);
    QCOMPARE(ReadWholeFile("index.html"), before);
    // --all: every file, with the page's texts.
    QCOMPARE(RunProgram({"--update", m_root->path(), "--all"}).status, 0);
    // With --all the page's own order gives way to the sorted one; only headline and subline are
    // carried over.
    QCOMPARE(ReadWholeFile("index.html"),
             PageOf(headline, subline, {"a.txt", "new.txt", "newer.txt", "raw \xFF.txt"},
                    {9000, 4096, 5120, 3072}));
}

void TestPageCommand::updateRefusesAnyOtherPage_data()
{
    QTest::addColumn<QByteArray>("page");
    const QByteArray ours = PageOf("Fotos", "", {"a.txt"}, {1024});
    QTest::newRow("another program's page") << QByteArray("<html><a href=\"a.txt\">a</a></html>\n");
    // replace changes the array it is called on, hence the copy. The row relies on the page's
    // title starting with "Pomadux"; otherwise the page would stay valid and be accepted.
    QTest::newRow("ours, edited by hand") << QByteArray(ours).replace("<title>Pomadux", "<title>Meine");
    QTest::newRow("ours, cut short") << ours.chopped(1);
    QTest::newRow("empty") << QByteArray();
}

void TestPageCommand::updateRefusesAnyOtherPage()
{
    QFETCH(QByteArray, page);
    MakeFile("a.txt", 1024);
    MakeFileWith("index.html", page);

    // The file to add exists, so only the page can be the reason for the refusal.
    const Run run = RunProgram({"--update", m_root->path(), "--add", "a.txt"});

    QCOMPARE(run.status, 1);
    QCOMPARE(run.errors, QByteArray("pomadux: index.html ist keine von Pomadux geschriebene Seite\n"));
    QCOMPARE(ReadWholeFile("index.html"), page);
}

void TestPageCommand::updateTakesBackWhatTheWindowTakesBack_data()
{
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("subline"); // as the page holds it, CR LF
    QTest::addColumn<QList<QByteArray>>("rows");
    QTest::addColumn<QList<QByteArray>>("rewritten"); // none: refused
    QTest::newRow("a row twice: once, at its first place")
            << "Fotos" << "" << QList<QByteArray>{"b.txt", "a.txt", "b.txt"}
            << QList<QByteArray>{"b.txt", "a.txt"};
    QTest::newRow("a row of the page itself, as none of ours has: dropped")
            << "Fotos" << "" << QList<QByteArray>{"a.txt", "index.html"} << QList<QByteArray>{"a.txt"};
    // As earlier versions let --write make them, but no field keeps.
    QTest::newRow("a line feed in the headline") << "Fo\ntos" << "" << QList<QByteArray>{"a.txt"}
                                                 << QList<QByteArray>{};
    QTest::newRow("a carriage return in the headline") << "Fo\rtos" << "" << QList<QByteArray>{"a.txt"}
                                                       << QList<QByteArray>{};
    QTest::newRow("a carriage return of its own in the subline")
            << "Fotos" << "eins\rzwei" << QList<QByteArray>{"a.txt"} << QList<QByteArray>{};
    QTest::newRow("a line feed of its own in the subline, as an editor leaves it")
            << "Fotos" << "eins\nzwei" << QList<QByteArray>{"a.txt"} << QList<QByteArray>{};
    // Written as a reference, given back as typed: the same page.
    QTest::newRow("a line separator in the subline")
            << "Fotos" << QString("eins") + QChar(0x2028) + "zwei" << QList<QByteArray>{"a.txt"}
            << QList<QByteArray>{"a.txt"};
}

// --update takes back exactly the pages the window takes back, and gives
// back what the window would.
void TestPageCommand::updateTakesBackWhatTheWindowTakesBack()
{
    QFETCH(QString, headline);
    QFETCH(QString, subline);
    QFETCH(QList<QByteArray>, rows);
    QFETCH(QList<QByteArray>, rewritten);
    MakeFile("a.txt", 1024);
    MakeFile("b.txt", 2048);
    const QByteArray page = PageOf(headline, subline, rows, QList<quint64>(rows.size(), 0));
    MakeFileWith("index.html", page);

    const Run run = RunProgram({"--update", m_root->path()});

    if (rewritten.isEmpty()) {
        QCOMPARE(run.status, 1);
        QCOMPARE(run.errors, QByteArray("pomadux: index.html ist keine von Pomadux geschriebene Seite\n"));
        QCOMPARE(ReadWholeFile("index.html"), page);
        return;
    }
    QCOMPARE(run.errors, QByteArray());
    QCOMPARE(run.status, 0);
    QList<quint64> sizes;
    for (const QByteArray &name : rewritten)
        sizes << (name == "a.txt" ? 1024 : 2048);
    QCOMPARE(ReadWholeFile("index.html"), PageOf(headline, subline, rewritten, sizes));
}

// Another Go replaces the page while --update writes what it made of the
// page it read: the update is of a page that is no more, and writes
// nothing, rather than put the old page's texts over the new one.
void TestPageCommand::updateOfAPageReplacedMeanwhile()
{
    MakeFile("a.txt", 1024);
    MakeFileWith("index.html", PageOf("Alt", "", {"a.txt"}, {1024}));
    const QByteArray newer = PageOf("Neuer, von einem anderen Go", "", {"a.txt"}, {1024});
    const QByteArray shim = QDir::tempPath().toLocal8Bit() + "/pomadux-stall-"
                            + QByteArray::number(::getpid()) + ".so";
    const QByteArray control = shim + ".control";
    QVERIFY(QFile::copy(QStringLiteral(STALLSHIM_LIBRARY), QFile::decodeName(shim)));
    MakeFileWith(control, "fsync");
    const auto removeShim = qScopeGuard([&] {
        for (const QByteArray &file : {shim, control, control + ".stalled"})
            ::unlink(file.constData());
    });
    QProcessEnvironment environment = ScriptEnvironment();
    environment.insert("LD_PRELOAD", QFile::decodeName(shim));
    environment.insert("POMADUX_STALL_CONTROL", QFile::decodeName(control));
    environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    QProcess update;
    update.setProcessEnvironment(environment);
    update.start(QStringLiteral(POMADUX_PROGRAM), {"--update", QFile::decodeName(m_root->path())});
    QVERIFY(update.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(QFile::decodeName(control + ".stalled")); }, 30'000));
    // Its new page is written, not yet in place: the other Go comes.
    MakeFileWith("newer.html", newer);
    QCOMPARE(::rename("newer.html", "index.html"), 0);
    ::unlink(control.constData());
    QVERIFY(update.waitForFinished(30'000));

    QCOMPARE(QString::fromUtf8(update.readAllStandardError()),
             QString::fromUtf8("pomadux: index.html wurde durch eine andere Datei ersetzt, seit Pomadux "
                               "die Seite gelesen hat: nichts wurde geschrieben\n"));
    QCOMPARE(update.exitCode(), 1);
    QCOMPARE(ReadWholeFile("index.html"), newer);
    QCOMPARE(Leftovers(), QStringList());
}

void TestPageCommand::linksOfOthersAreNotFollowed_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments"); // after the folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QList<QByteArray>>("linked"); // by the page written; none: nothing written

    const QString refused = QString::fromUtf8("pomadux: „k“ in „%1“ ist ein symbolischer Link, dem "
                                              "Pomadux nicht folgt: er oder ein Link auf seinem Weg "
                                              "gehört weder Ihnen noch dem Besitzer dessen, worauf er "
                                              "zeigt\n");
    const QString dropped = QString::fromUtf8("pomadux: „k“ ist ein symbolischer Link, dem Pomadux "
                                              "nicht folgt, und fällt weg\n");
    QTest::newRow("--update drops it, saying why") << QList<QByteArray>{"--update"} << 0 << dropped
                                                   << QList<QByteArray>{"a.txt", "mine"};
    QTest::newRow("--write --all leaves it out")
            << QList<QByteArray>{"--write", "--headline", "T", "--all"} << 0 << QString()
            << QList<QByteArray>{"a.txt", "mine"};
    QTest::newRow("--update --all leaves it out")
            << QList<QByteArray>{"--update", "--all"} << 0 << QString()
            << QList<QByteArray>{"a.txt", "mine"};
    QTest::newRow("--write with its name refuses it")
            << QList<QByteArray>{"--write", "--headline", "T", "a.txt", "k"} << 1 << refused
            << QList<QByteArray>{};
    QTest::newRow("--update --add refuses it") << QList<QByteArray>{"--update", "--add", "k"} << 1
                                               << dropped + refused << QList<QByteArray>{};
}

// A second user plants a link in a shared folder to a file of the person
// who updates the page, which he may not even look at: the page must not
// publish its size. The person's own link to the same file is followed.
void TestPageCommand::linksOfOthersAreNotFollowed()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QList<QByteArray>, linked);
    if (::geteuid() != 0)
        CANNOT_RUN_HERE("links of other users need root to make");
    const uid_t planter = UnusedUid(64600);
    MakeDirectory("private");
    MakeFile("private/secret", 50'000);
    MakeFile("a.txt", 2048);
    MakeSymlink(m_root->path() + "/private/secret", "k");
    QCOMPARE(::lchown("k", planter, planter), 0);
    MakeSymlink("private/secret", "mine");
    const QByteArray page = PageOf("Geteilt", "", {"k", "a.txt", "mine"}, {3000, 2048, 50'000});
    MakeFileWith("index.html", page);
    arguments.insert(1, m_root->path());

    const Run run = RunProgram(arguments);

    QCOMPARE(run.status, status);
    QCOMPARE(QString::fromUtf8(run.errors), said.contains("%1") ? said.arg(QString::fromUtf8(m_root->path())) : said);
    if (linked.isEmpty()) {
        QCOMPARE(ReadWholeFile("index.html"), page);
        return;
    }
    const QByteArray written = ReadWholeFile("index.html");
    QCOMPARE(written, PageOf(arguments.first() == "--write" ? "T" : "Geteilt", "", linked, {2048, 50'000}));
}

void TestPageCommand::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    QTest::newRow("a name that is no file of the folder")
            << "name" << 1 << QString::fromUtf8("pomadux: „gone.txt“ ist keine Datei in „%1“\n");
    QTest::newRow("the page itself as a name")
            << "page" << 1
            << QString::fromUtf8("pomadux: „index.html“ ist die Seite selbst und wird nie verlinkt\n");
    QTest::newRow("the page itself added to its own rows")
            << "page added" << 1
            << QString::fromUtf8("pomadux: „index.html“ ist die Seite selbst und wird nie verlinkt\n");
    QTest::newRow("a page another program holds locked for longer than it is waited for")
            << "rewritten" << 1
            << QString::fromUtf8("pomadux: index.html ist von einem anderen Programm gesperrt\n");
    // Printing creates no file, and does not say it does.
    QTest::newRow("the same, printed") << "rewritten, printed" << 1
                                       << QString::fromUtf8("pomadux: index.html ist von einem "
                                                            "anderen Programm gesperrt\n");
    QTest::newRow("a folder that is not there")
            << "folder" << 1
            << QString::fromUtf8("pomadux: Verzeichnis „%1/nowhere“ kann nicht geöffnet werden: "
                                 "Datei oder Verzeichnis nicht gefunden\n");
    QTest::newRow("no index.html to update")
            << "update" << 1
            << QString::fromUtf8("pomadux: In „%1“ gibt es keine lesbare index.html: Datei oder "
                                 "Verzeichnis nicht gefunden\n");
    QTest::newRow("a FIFO put in the page's place, which would block a reader")
            << "fifo" << 1
            << QString::fromUtf8("pomadux: In „%1“ gibt es keine lesbare index.html: Das Argument ist "
                                 "ungültig\n");
    QTest::newRow("a control character in the headline")
            << "headline" << 1
            << QString::fromUtf8("pomadux: Der Text in „Headline“ darf keine Steuerzeichen enthalten "
                                 "(außer Tabulator und Zeilenumbruch); die Eingabe wurde nicht "
                                 "übernommen\n");
    QTest::newRow("a line feed in the headline")
            << "headline line feed" << 1
            << QString::fromUtf8("pomadux: Der Text in „Headline“ ist eine Zeile und darf keinen "
                                 "Zeilenumbruch enthalten; die Eingabe wurde nicht übernommen\n");
    QTest::newRow("a carriage return alone in the subline")
            << "subline carriage return" << 1
            << QString::fromUtf8("pomadux: Der Text in „Subline“ darf Zeilen nur mit einem "
                                 "Zeilenumbruch trennen, nicht mit einem Wagenrücklauf allein oder "
                                 "mit U+2028, U+2029, U+FDD0 oder U+FDD1; die Eingabe wurde nicht "
                                 "übernommen\n");
    QTest::newRow("a full disk") << "full" << 1 << QString();
    QTest::newRow("a read-only folder")
            << "read-only" << 1
            << QString::fromUtf8("pomadux: Datei index.html kann nicht erstellt werden: "
                                 "Das Dateisystem ist nur lesbar\n");
}

// What failed, and why, on standard error; nothing written.
void TestPageCommand::failures()
{
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(QString, message);
    MakeFile("a.txt", 1024);
    QByteArray folder = m_root->path();
    QList<QByteArray> arguments{"--write", folder, "--headline", "T", "a.txt"};
    std::optional<SmallDisk> disk;
    std::optional<QByteArray> page; // a page there before, to stay as it was
    int rewriter = -1;
    const auto closeRewriter = qScopeGuard([&rewriter] {
        if (rewriter >= 0)
            ::close(rewriter);
    });
    if (fault == "name") {
        arguments.last() = "gone.txt";
    } else if (fault == "page") {
        page = PageOf("Fotos", "", {"a.txt"}, {1024});
        MakeFileWith("index.html", *page);
        arguments.last() = "index.html";
    } else if (fault == "page added") {
        page = PageOf("Fotos", "", {"a.txt"}, {1024});
        MakeFileWith("index.html", *page);
        arguments = {"--update", folder, "--add", "index.html"};
    } else if (fault.startsWith("rewritten")) {
        page = PageOf("Fotos", "", {"a.txt"}, {1024});
        MakeFileWith("index.html", *page);
        arguments = {"--update", folder};
        if (fault.endsWith("printed"))
            arguments << "--print";
        // As a rewrite in place holds it, until this test is done.
        rewriter = ::open((folder + "/index.html").constData(), O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(rewriter, F_OFD_SETLK, &lock), 0);
    } else if (fault == "folder") {
        arguments[1] = folder + "/nowhere";
    } else if (fault == "update") {
        arguments = {"--update", folder};
    } else if (fault == "fifo") {
        MakeFifo("index.html");
        arguments = {"--update", folder};
    } else if (fault == "headline") {
        arguments[3] = "a\x01";
    } else if (fault == "headline line feed") {
        arguments[3] = "a\nb";
    } else if (fault == "subline carriage return") {
        arguments.insert(4, "--subline");
        arguments.insert(5, "eins\r\nzwei\rdrei"); // CR LF is a line break as typed, CR alone none

    } else if (fault == "full") {
        MakeDirectory("small");
        disk.emplace("small", 64);
        if (!disk->isMounted()) {
            CANNOT_RUN_HERE("mounting a small tmpfs needs root");
        }
        folder += "/small";
        QList<QByteArray> names;
        for (int i = 0; i < 2000; ++i)
            names << "a file with a long name to fill the page, number " + QByteArray::number(i);
        for (const QByteArray &name : std::as_const(names))
            MakeFile("small/" + name, 0);
        arguments = QList<QByteArray>{"--write", folder, "--headline", "T", "--"} + names;
        message = QString::fromUtf8("pomadux: Stream-Write-Fehler: Auf dem Gerät ist kein "
                                    "Speicherplatz mehr verfügbar\n");
    } else if (fault == "read-only") {
        // Root writes where the bits forbid it; a read-only mount stops it.
        MakeDirectory("read-only");
        disk.emplace("read-only", 64);
        if (!disk->isMounted()) {
            CANNOT_RUN_HERE("mounting a small tmpfs needs root");
        }
        folder += "/read-only";
        MakeFile("read-only/a.txt", 1024);
        QCOMPARE(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        arguments[1] = folder;
    }

    const Run run = RunProgram(arguments);

    QCOMPARE(run.status, status);
    if (message.contains("%1"))
        message = message.arg(QString::fromUtf8(m_root->path()));
    QCOMPARE(QString::fromUtf8(run.errors), message);
    struct stat written {};
    if (page)
        QCOMPARE(ReadWholeFile("index.html"), *page);
    else
        QVERIFY(::lstat((folder + "/index.html").constData(), &written) != 0
                || S_ISFIFO(written.st_mode));
    QCOMPARE(Leftovers(folder), QStringList());
}

void TestPageCommand::wrongUsage_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("message"); // its first line

    QTest::newRow("no headline") << QList<QByteArray>{"--write", ".", "--all"}
                                 << QByteArray("pomadux: --headline fehlt");
    QTest::newRow("neither --all nor names") << QList<QByteArray>{"--write", ".", "--headline", "T"}
                                             << QByteArray("pomadux: entweder --all oder Namen von Dateien angeben");
    QTest::newRow("both") << QList<QByteArray>{"--write", ".", "--headline", "T", "--all", "a.txt"}
                          << QByteArray("pomadux: entweder --all oder Namen von Dateien angeben");
    QTest::newRow("no folder") << QList<QByteArray>{"--write"}
                               << QByteArray("pomadux: --write braucht einen Wert");
    // Both spellings, with "=" and with a separate value, count as the same option.
    QTest::newRow("a headline twice")
            << QList<QByteArray>{"--write", ".", "--headline=a", "--headline", "b", "--all"}
            << QByteArray("pomadux: --headline ist doppelt angegeben");
    QTest::newRow("an unknown option") << QList<QByteArray>{"--update", ".", "--sort"}
                                       << QByteArray("pomadux: unbekanntes Argument \xE2\x80\x9E--sort\xE2\x80\x9C");
    QTest::newRow("a headline to update") << QList<QByteArray>{"--update", ".", "--headline", "T"}
                                          << QByteArray("pomadux: unbekanntes Argument \xE2\x80\x9E--headline\xE2\x80\x9C");
    // \xE9 opens a sequence of three bytes in UTF-8, and nothing follows it here.
    QTest::newRow("a headline that is not UTF-8")
            << QList<QByteArray>{"--write", ".", "--headline", "Caf\xE9", "--all"}
            << QByteArray("pomadux: --headline ist kein g\xC3\xBCltiges UTF-8");
    QTest::newRow("names to update without --add") << QList<QByteArray>{"--update", ".", "a.txt"}
                                                   << QByteArray("pomadux: Namen nur nach --add: \xE2\x80\x9E" "a.txt\xE2\x80\x9C");
}

void TestPageCommand::wrongUsage()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, message);
    MakeFile("a.txt", 1);

    const Run run = RunProgram(arguments);

    // Wrong usage gives 2, while a well-formed call that fails gives 1. The usage text follows the
    // message, so only the first line is compared.
    QCOMPARE(run.status, 2);
    QCOMPARE(run.errors.left(run.errors.indexOf('\n')), message);
    QVERIFY(run.errors.contains("pomadux --write VERZEICHNIS"));
    QVERIFY(!QFile::exists("index.html"));
}

void TestPageCommand::interrupted_data()
{
    QTest::addColumn<QByteArray>("stalled");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("written");
    QTest::newRow("before the point of no return: nothing changed")
            << QByteArray("fsync") << 130 << false;
    // And the program still ends by Ctrl+C, as the shell asked.
    QTest::newRow("past it: the page is finished") << QByteArray("renameat") << 130 << true;
}

// Ctrl+C, on a terminal, while the page is written.
void TestPageCommand::interrupted()
{
    QFETCH(QByteArray, stalled);
    QFETCH(int, status);
    QFETCH(bool, written);
    MakeFile("a.txt", 1024);
    MakeFileWith("index.html", "old page");
    // LD_PRELOAD takes no path with a space, as the build's may be.
    const QByteArray shim = QDir::tempPath().toLocal8Bit() + "/pomadux-stall-"
                            + QByteArray::number(::getpid()) + ".so";
    const QByteArray control = shim + ".control";
    QVERIFY(QFile::copy(QStringLiteral(STALLSHIM_LIBRARY), QFile::decodeName(shim)));
    MakeFileWith(control, stalled);
    const auto removeShim = qScopeGuard([&] {
        for (const QByteArray &file : {shim, control, control + ".stalled"})
            ::unlink(file.constData());
    });
    QProcessEnvironment environment = ScriptEnvironment();
    environment.insert("LD_PRELOAD", QFile::decodeName(shim));
    environment.insert("POMADUX_STALL_CONTROL", QFile::decodeName(control));
    // script(1) gives the program a terminal, as a person's shell does.
    QProcess program;
    program.setProcessEnvironment(environment);
    const QString command = QStringLiteral("exec '%1' --write '%2' --headline T a.txt")
                                    .arg(QStringLiteral(POMADUX_PROGRAM), QFile::decodeName(m_root->path()));
    program.start("script", {"-qefc", command, "/dev/null"});
    QVERIFY(program.waitForStarted());
    QTest::qWait(1500); // the step stalls; its progress shows after half a second
    program.write("\x03"); // Ctrl+C, typed on the terminal
    program.closeWriteChannel(); // script(1) ends once its input has
    QTest::qWait(500);
    ::unlink(control.constData()); // the file system goes on
    // The event loop above may have seen it end already.
    if (program.state() != QProcess::NotRunning)
        QVERIFY(program.waitForFinished(30000));

    QCOMPARE(program.exitCode(), status);
    const QByteArray shown = program.readAllStandardOutput();
    QVERIFY2(shown.contains("index.html wird"), shown.constData());
    QCOMPARE(ReadWholeFile("index.html") == "old page", !written);
    QCOMPARE(Leftovers(), QStringList());
}

void TestPageCommand::endedBySignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("inPlace"); // another user's page, rewritten in place; else renamed over
    QTest::addColumn<QByteArray>("stalled"); // the call the program waits in, or "lock"
    QTest::addColumn<bool>("finished"); // the new page; else the old one, untouched

    for (const auto &[name, signal] : {std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGHUP", SIGHUP},
                                       std::pair{"SIGQUIT", SIGQUIT}, std::pair{"SIGINT", SIGINT}}) {
        QTest::addRow("%s before the rename: nothing changed", name)
                << signal << false << QByteArray("fsync") << false;
        QTest::addRow("%s at the rename: the page finished", name)
                << signal << false << QByteArray("renameat") << true;
        QTest::addRow("%s while a rewrite in place waits for the page's lock: nothing changed", name)
                << signal << true << QByteArray("lock") << false;
        QTest::addRow("%s halfway through a rewrite in place: the page finished", name)
                << signal << true << QByteArray("write") << true;
        // Nothing left either: the new page had no name yet, or its name
        // is taken away before the program ends.
        QTest::addRow("%s while the rename waits for a rewrite's lock: nothing changed", name)
                << signal << false << QByteArray("rename lock") << false;
        QTest::addRow("%s without /proc, the new page named from the start: nothing changed", name)
                << signal << false << QByteArray("no proc, write") << false;
    }
}

// A signal that asks the program to end, on either way of writing the
// page: before the point of no return nothing changes, past it the page is
// finished; then the program ends by that signal, as a shell or a service
// manager expects.
void TestPageCommand::endedBySignals()
{
    QFETCH(int, signal);
    QFETCH(bool, inPlace);
    QFETCH(QByteArray, stalled);
    QFETCH(bool, finished);
    if ((inPlace || stalled.startsWith("no proc")) && ::geteuid() != 0)
        CANNOT_RUN_HERE("another user's page, and a mount namespace, need root");
    for (int i = 0; i < 3000; ++i)
        MakeFile("a file with a long name to fill the page, number " + QByteArray::number(i), i);
    const QByteArray oldPage = PageOf("Alt", "", {}, {});
    MakeFileWith("index.html", oldPage);
    // The program, its shim and the folder, where the user who rewrites
    // in place reaches them: his page to write, the folder not his.
    QTemporaryDir copies(QDir::tempPath() + "/pomadux-signals-XXXXXX");
    QVERIFY(copies.isValid());
    QByteArray program = QFile::encodeName(copies.path()) + "/pomadux";
    const QByteArray shim = QFile::encodeName(copies.path()) + "/stallshim.so";
    const QByteArray control = QFile::encodeName(copies.path()) + "/control";
    QVERIFY(QFile::copy(POMADUX_PROGRAM, QFile::decodeName(program)));
    QVERIFY(QFile::copy(STALLSHIM_LIBRARY, QFile::decodeName(shim)));
    QCOMPARE(::chmod(QFile::encodeName(copies.path()).constData(), 0777), 0);
    QCOMPARE(::chmod(m_root->path().constData(), 0755), 0);
    QCOMPARE(::chmod("index.html", 0666), 0);
    const bool waitsForALock = stalled == "lock" || stalled == "rename lock";
    if (!waitsForALock)
        MakeFileWith(control, stalled.startsWith("no proc, ") ? stalled.mid(9) : stalled);
    // A reader holds the page, whom a rewrite waits for; or a rewrite,
    // whom a rename waits for. Neither has begun.
    const int reader = ::open("index.html", O_RDWR | O_CLOEXEC);
    const auto letGo = qScopeGuard([reader] { ::close(reader); });
    if (waitsForALock) {
        struct flock lock {};
        lock.l_type = stalled == "lock" ? F_RDLCK : F_WRLCK;
        QCOMPARE(::fcntl(reader, F_OFD_SETLK, &lock), 0);
    }
    QList<QByteArray> environment;
    for (const QString &variable : ScriptEnvironment().toStringList())
        environment << variable.toLocal8Bit();
    environment << "LD_PRELOAD=" + shim << "POMADUX_STALL_CONTROL=" + control
                << "ASAN_OPTIONS=verify_asan_link_order=0";
    std::vector<char *> envp;
    for (QByteArray &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    QByteArray folder = m_root->path();
    QByteArray write = "--write", headline = "--headline", neu = "Neu", all = "--all";
    char *argv[] = {program.data(), write.data(), folder.data(), headline.data(), neu.data(), all.data(), nullptr};
    const int errors = ::open(QFile::encodeName(copies.path() + "/errors").constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    QVERIFY(errors >= 0);

    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::dup2(errors, STDERR_FILENO);
        if (inPlace && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
                        || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(100);
        if (stalled.startsWith("no proc") && !HideProc())
            ::_exit(101);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    QVERIFY(child > 0);
    QDeadlineTimer deadline(60'000);
    if (waitsForALock) {
        // Its request waits behind the reader's lock: /proc/locks shows it.
        struct stat page {};
        QCOMPARE(::fstat(reader, &page), 0);
        const QByteArray inode = ':' + QByteArray::number(quint64(page.st_ino)) + ' ';
        const auto waits = [&inode] {
            const QList<QByteArray> locks = ReadWholeFile("/proc/locks").split('\n');
            return std::any_of(locks.begin(), locks.end(), [&inode](const QByteArray &line) {
                return line.contains("->") && line.contains(inode);
            });
        };
        while (!waits() && !deadline.hasExpired())
            QTest::qSleep(10);
    } else {
        while (!QFile::exists(QFile::decodeName(control + ".stalled")) && !deadline.hasExpired())
            QTest::qSleep(10);
    }
    QVERIFY(!deadline.hasExpired());
    QCOMPARE(::kill(child, signal), 0);
    // Past the point of no return the call goes on once the signal was
    // heard (or not yet: it ends the program all the same, once the page
    // is written). Before it, once the program said that it stopped, the
    // call goes on as a slow disk's would, and the step cleans up.
    if (finished) {
        QTest::qSleep(300);
    } else {
        const auto said = [&copies] { return ReadWholeFile(QFile::encodeName(copies.path() + "/errors")); };
        while (!said().contains("abgebrochen") && !deadline.hasExpired())
            QTest::qSleep(10);
    }
    ::unlink(control.constData());
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && !deadline.hasExpired())
        QTest::qSleep(10);
    ::unlink(control.constData());
    if (ended == 0)
        ::waitpid(child, &status, 0);
    QCOMPARE(ended, child);

    QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
    QCOMPARE(WTERMSIG(status), signal);
    ::lseek(errors, 0, SEEK_SET);
    QByteArray said(4096, '\0');
    said.truncate(qMax<ssize_t>(::read(errors, said.data(), size_t(said.size())), 0));
    ::close(errors);
    said = ProgramsOwnLines(said);
    if (finished) {
        QCOMPARE(said, QByteArray());
        QVERIFY(ReadWholeFile("index.html").startsWith(PageOf("Neu", "", {}, {}).left(300)));
        QVERIFY(ReadWholeFile("index.html").endsWith("</html>\r\n"));
    } else {
        QCOMPARE(QString::fromUtf8(said), QString::fromUtf8("pomadux: abgebrochen, nichts geändert\n"));
        QCOMPARE(ReadWholeFile("index.html"), oldPage);
    }
    QCOMPARE(Leftovers(), QStringList());
}

// Once the command's steps are followed no more, its outcome is decided:
// a Ctrl+C then, as the program ends, must not end it by the signal, as
// if it had stopped the command with nothing changed.
void TestPageCommand::interruptedOnceDecided()
{
    const auto previous = std::signal(SIGINT, SIG_DFL);
    {
        TerminalStepFollower steps;
    }
    struct sigaction now {};
    QCOMPARE(::sigaction(SIGINT, nullptr, &now), 0);
    std::signal(SIGINT, previous);
    QVERIFY(now.sa_handler == SIG_IGN);
}

void TestPageCommand::printsWhereNobodyReads_data()
{
    QTest::addColumn<QString>("redirection"); // of the program's standard output, by bash
    QTest::addColumn<QString>("reason");
    QTest::newRow("a reader that stops early")
            << "| head -c1 >/dev/null; exit ${PIPESTATUS[0]}"
            << QString::fromUtf8("Datenübergabe unterbrochen (broken pipe)");
    QTest::newRow("standard output closed") << ">&-" << QString::fromUtf8("Ungültiger Dateideskriptor");
}

// --print where its output goes nowhere says why, with status 1, and
// writes the page into nothing else the program opened.
void TestPageCommand::printsWhereNobodyReads()
{
    QFETCH(QString, redirection);
    QFETCH(QString, reason);
    // More than a pipe holds, so that the writing meets the reader's end.
    for (int i = 0; i < 2000; ++i)
        MakeFile("a file with a long name to fill the page, number " + QByteArray::number(i), 0);
    QProcess program;
    program.setProcessEnvironment(ScriptEnvironment());
    program.start("bash", {"-c", "\"$0\" --write \"$1\" --headline T --all --print " + redirection,
                           QStringLiteral(POMADUX_PROGRAM), QFile::decodeName(m_root->path())});
    QVERIFY(program.waitForFinished(60000));

    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
             QString::fromUtf8("pomadux: Stream-Write-Fehler: ") + reason + u'\n');
    QVERIFY(!QFile::exists("index.html"));
}

void TestPageCommand::unusualPlaces_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("no /proc mounted, as in a bare chroot") << "no proc" << 0 << QString();
    QTest::newRow("--write . in a folder deeper than a path may be long") << "deep" << 0 << QString();
    QTest::newRow("no thread to be had (ulimit -u 1)")
            << "no thread" << 1
            << QString::fromUtf8("pomadux: Das System gibt Pomadux keinen Thread für diesen Schritt: "
                                 "Die Ressource ist zur Zeit nicht verfügbar\n");
}

// Where the program finds less than it usually does, it writes the page
// all the same, or says truly why it cannot.
void TestPageCommand::unusualPlaces()
{
    QFETCH(QString, place);
    QFETCH(int, status);
    QFETCH(QString, said);
    if (::geteuid() != 0 && place != "deep")
        CANNOT_RUN_HERE("a mount namespace, and another user's limits, need root");
    QByteArray folder = m_root->path();
    QByteArray program = POMADUX_PROGRAM;
    std::function<void()> beforeStart;
    QTemporaryDir copies(QDir::tempPath() + "/pomadux-places-XXXXXX");
    QVERIFY(copies.isValid());
    int deepest = -1;
    const auto removeDeepTree = qScopeGuard([&] {
        if (place == "deep")
            RemoveTreeAt(AT_FDCWD, QByteArray(200, 'a').constData());
    });
    if (place == "no proc") {
        beforeStart = [] {
            if (!HideProc())
                ::_exit(101);
        };
    } else if (place == "deep") {
        // 25 folders of 200 letters: 5,000 bytes of path, more than PATH_MAX.
        deepest = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < 25; ++level) {
            const QByteArray name(200, char('a' + level % 26));
            QCOMPARE(::mkdirat(deepest, name.constData(), 0755), 0);
            const int below = ::openat(deepest, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(deepest);
            deepest = below;
            QVERIFY(deepest >= 0);
        }
        const int file = ::openat(deepest, "a.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(file >= 0);
        ::close(file);
        folder = ".";
        beforeStart = [deepest] {
            if (::fchdir(deepest) != 0)
                ::_exit(102);
        };
    } else {
        // Run as a user of its own, who may start one process and no
        // thread: the limit counts every process of the user, and other
        // tests run theirs as nobody meanwhile.
        const uid_t uid = UnusedUid(64900);
        const gid_t gid = UnusedGid(64900);
        program = QFile::encodeName(copies.path()) + "/pomadux";
        QVERIFY(QFile::copy(POMADUX_PROGRAM, QFile::decodeName(program)));
        QCOMPARE(::chmod(QFile::encodeName(copies.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(folder.constData(), 0755), 0);
        beforeStart = [uid, gid] {
            const rlimit one{1, 1};
            if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0
                || ::setrlimit(RLIMIT_NPROC, &one) != 0 || ::setresuid(uid, uid, uid) != 0)
                ::_exit(103);
        };
    }
    const auto closeDeepest = qScopeGuard([deepest] {
        if (deepest >= 0)
            ::close(deepest);
    });
    if (place != "deep")
        MakeFile("a.txt", 1024);

    Run run = RunProgram({"--write", folder, "--headline", "T", "--all"}, ScriptEnvironment(),
                         beforeStart, program);

    run.errors = ProgramsOwnLines(run.errors);
    QCOMPARE(QString::fromUtf8(run.errors), said);
    QCOMPARE(run.status, status);
    struct stat page {};
    const bool written = place == "deep" ? ::fstatat(deepest, "index.html", &page, 0) == 0
                                         : ::stat("index.html", &page) == 0;
    QCOMPARE(written, status == 0);
    if (place != "deep")
        QCOMPARE(Leftovers(), QStringList());
}

// Runs with a QCoreApplication, which gives QProcess and qWait their event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestPageCommand)

#include "tst_pagecommand.moc"
