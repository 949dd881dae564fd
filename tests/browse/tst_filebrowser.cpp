// The file browser without a window: entering directories, the working
// directory that follows, the nearest directory above one that cannot be
// shown, the volumes and the directory last shown on each, the refresh.
// Root passes every permission check, so when run as root the test runs
// itself again as the unprivileged user "nobody".

#include "directorylisting.h"
#include "directorylistmodel.h"
#include "directorypath.h"
#include "browsermove.h"
#include "filebrowser.h"
#include "filenamelistmodel.h"
#include "otheruser.h"
#include "scratchdirectory.h"
#include "stepfollowing.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {


// Takes the display text of the first column, row by row, so that a model can be compared with a
// plain list of names. A model without rows gives an empty list.
QStringList Shown(const QAbstractItemModel *model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

// How many times the browser said it shows a directory other than before
// (the first one counts): where the chosen files go.
int OtherDirectoriesShown(const QSignalSpy &shown)
{
    int count = 0;
    for (const QList<QVariant> &signal : shown) {
        // The signal's first argument tells the cases apart. A refresh of the same directory sends
        // Again: the spy then holds one signal, but this count stays 0.
        if (signal.at(0).value<FileBrowser::Shown>() != FileBrowser::Shown::Again)
            ++count;
    }
    return count;
}

} // namespace

// Drives a FileBrowser through its steps and checks what it shows, what it reports and where the
// working directory ends up. init builds a new directory tree and a browser for each test and each
// row. Move carries out one step and hands back its outcome, which FailureTextOf turns into text;
// the checks that follow rely on the step being finished by then. A spy on directoryShown is set
// up after the steps that merely prepare a test, so it counts the step under test. The volumes
// come from m_volumes, not from the system.
class TestFileBrowser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void start_data();
    void start();
    void enter_data();
    void enter();
    void enterParent();
    void refresh_data();
    void refresh();
    void volumes();
    void homeDirectory_data();
    void homeDirectory();

private:
    // The browser's directory relative to the scratch directory; "-" where
    // the working directory is another.
    QByteArray shownHere() const;

    std::unique_ptr<ScratchDirectory> m_root;
    // Declared before m_browser, which is given it on construction, so it is destroyed after the
    // browser.
    QuietStepFollower m_steps;
    std::unique_ptr<FileBrowser> m_browser;
    // The browser asks for this list through a function, so a test that changes it also changes
    // what the browser finds at its next look.
    QList<QByteArray> m_volumes{"/"};
};

void TestFileBrowser::init()
{
    m_root = std::make_unique<ScratchDirectory>();
    MakeFile("a.txt", 1);
    MakeFile("B.txt", 1);
    MakeDirectory("docs");
    MakeFile("docs/d1.txt", 1);
    MakeDirectory("docs/deeper");
    MakeDirectory("locked");
    MakeFile("locked/secret.txt", 1);
    MakeSymlink("docs", "link to docs");
    MakeDirectory("stick");
    MakeFile("stick/photo.jpg", 1);
    MakeDirectory("stick/album");
    MakeDirectory("stick/album/2026");
    // Closed last, because nothing could be put into the directory once its mode is 0.
    QCOMPARE(::chmod("locked", 0), 0);
    // An ordinary directory plays the part of a mounted stick. It lies inside the scratch
    // directory, which itself counts as part of the root volume.
    m_volumes = {"/", m_root->path() + "/stick"};
    // The function returns a copy of m_volumes as it is at the time of the call, not as it was
    // when the browser was made.
    m_browser = std::make_unique<FileBrowser>([this] { return m_volumes; },
                                              DirectoryReading::HiddenNameFilter(), m_steps);
}

void TestFileBrowser::cleanup()
{
    // The browser goes first, while the directory it shows still exists.
    m_browser.reset();
    m_root.reset();
}

QByteArray TestFileBrowser::shownHere() const
{
    // The shown directory is the working directory (through a link, too).
    const QByteArray shown = m_browser->directory();
    // Device and inode are compared instead of paths, since "docs" and "link to docs" are the same
    // directory under two names.
    struct stat here {}, there {};
    if (::stat(".", &here) != 0 || ::stat(shown.constData(), &there) != 0
        || here.st_dev != there.st_dev || here.st_ino != there.st_ino)
        return "-";
    // Cuts off the scratch path and the slash after it: with /tmp/s as scratch directory,
    // /tmp/s/docs gives "docs". A directory entered through a link keeps the name of the link.
    return shown == m_root->path() ? QByteArray(".") : shown.mid(m_root->path().size() + 1);
}

void TestFileBrowser::start_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QString>("error"); // what the message names, or empty

    QTest::newRow("the home directory") << QByteArray(".") << QByteArray(".") << QString();
    QTest::newRow("a home below") << QByteArray("docs/deeper") << QByteArray("docs/deeper") << QString();
    // Neither "deeper" nor "gone" exists, so the browser climbs two levels to "docs". The message
    // still names the directory that was asked for.
    QTest::newRow("a home that is gone: the nearest above")
            << QByteArray("docs/gone/deeper") << QByteArray("docs") << QString("/docs/gone/deeper");
    // The directory exists but has mode 0, so the browser goes to the one above, just as for a
    // missing one.
    QTest::newRow("a home that shuts us out") << QByteArray("locked") << QByteArray(".")
                                              << QString("/locked");
}

void TestFileBrowser::start()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, shown);
    QFETCH(QString, error);
    QSignalSpy shownSpy(m_browser.get(), &FileBrowser::directoryShown);

    // The names in the table are relative; NormalizedPath makes them full paths from the working
    // directory, which is the scratch directory here.
    const QString message = FailureTextOf(Move(*m_browser, &FileBrowser::start, NormalizedPath(home)));

    // Every string contains the empty one, so this proves nothing for the rows without an error.
    // The next line makes sure that those have no message.
    QCOMPARE(message.contains(error), true);
    QCOMPARE(message.isEmpty(), error.isEmpty());
    QCOMPARE(shownHere(), shown);
    // Climbing to a directory above isn't announced level by level: one directory is reported, the
    // one finally shown.
    QCOMPARE(OtherDirectoriesShown(shownSpy), 1);
    QCOMPARE(m_browser->volumes(), m_volumes);
}

void TestFileBrowser::enter_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("changes");  // other directories shown
    QTest::addColumn<QString>("error"); // the system's reason, or empty

    QTest::newRow("a subdirectory") << QByteArray("docs") << QByteArray("docs")
                                    << QStringList{"d1.txt"} << 1 << QString();
    // The shown path keeps the name of the link and isn't resolved to "docs", while the files are
    // those of the directory it leads to.
    QTest::newRow("a link to a directory, by its own name")
            << QByteArray("link to docs") << QByteArray("link to docs") << QStringList{"d1.txt"} << 1
            << QString();
    QTest::newRow("the same directory again: nothing happens")
            << QByteArray(".") << QByteArray(".") << QStringList{"a.txt", "B.txt"} << 0 << QString();
    QTest::newRow("a directory that vanished: nothing changes")
            << QByteArray("gone") << QByteArray(".") << QStringList{"a.txt", "B.txt"} << 0
            << QString::fromUtf8("Datei oder Verzeichnis nicht gefunden");
    // Unlike start, enter doesn't fall back to a directory above: on failure the browser stays
    // where it was.
    QTest::newRow("an unreadable directory: nothing changes")
            << QByteArray("locked") << QByteArray(".") << QStringList{"a.txt", "B.txt"} << 0
            << QString::fromUtf8("Keine Berechtigung");
    QTest::newRow("a file") << QByteArray("a.txt") << QByteArray(".") << QStringList{"a.txt", "B.txt"}
                            << 0 << QString::fromUtf8("Ist kein Verzeichnis");
}

void TestFileBrowser::enter()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, shown);
    QFETCH(QStringList, files);
    QFETCH(int, changes);
    QFETCH(QString, error);
    Move(*m_browser, &FileBrowser::start, m_root->path());
    // Set up after start, whose own signal would otherwise add one to each row's count.
    QSignalSpy shownSpy(m_browser.get(), &FileBrowser::directoryShown);

    const QString message = FailureTextOf(Move(*m_browser, &FileBrowser::enter, NormalizedPath(path)));

    // The reason has to stand at the end, after a colon; the text before it is left open. On
    // failure the whole message is printed.
    QVERIFY2(error.isEmpty() ? message.isEmpty() : message.endsWith(": " + error), qPrintable(message));
    QCOMPARE(shownHere(), shown);
    QCOMPARE(Shown(m_browser->files()), files);
    QCOMPARE(OtherDirectoriesShown(shownSpy), changes);
    // The directory list ends in the shown directory and its subdirectories.
    const int current = m_browser->directories()->currentRow();
    // The current row carries the full path as bytes under PathRole, so this also holds for names
    // that can't be shown as they are.
    QCOMPARE(m_browser->directories()->index(current).data(DirectoryListModel::PathRole).toByteArray(),
             m_browser->directory());
}

void TestFileBrowser::enterParent()
{
    // Starts two levels down, so that going up can be tried twice before the root.
    Move(*m_browser, &FileBrowser::start, m_root->path() + "/docs/deeper");
    Move(*m_browser, &FileBrowser::enterParent);
    QCOMPARE(shownHere(), "docs");
    Move(*m_browser, &FileBrowser::enterParent);
    QCOMPARE(shownHere(), ".");

    Move(*m_browser, &FileBrowser::enter, "/");
    // Watches from the root on, so a count of 0 speaks of the step up alone and not of the entry
    // before it.
    QSignalSpy shownSpy(m_browser.get(), &FileBrowser::directoryShown);
    QVERIFY(!Move(*m_browser, &FileBrowser::enterParent)); // the root has none
    QCOMPARE(m_browser->directory(), "/");
    QCOMPARE(OtherDirectoriesShown(shownSpy), 0);
}

void TestFileBrowser::refresh_data()
{
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QByteArray>("removed");   // before the refresh
    QTest::addColumn<QByteArray>("shownAfter");
    QTest::addColumn<int>("changes");

    QTest::newRow("the same directory, read afresh")
            << QByteArray("docs") << QByteArray() << QByteArray("docs") << 0;
    QTest::newRow("the shown directory vanished: the nearest above")
            << QByteArray("docs/deeper") << QByteArray("docs/deeper") << QByteArray("docs") << 1;
    // Removing "docs" takes "docs/deeper" with it, so the nearest directory left is the scratch
    // directory. Two levels up still count as one change.
    QTest::newRow("two levels vanished") << QByteArray("docs/deeper") << QByteArray("docs")
                                         << QByteArray(".") << 1;
}

void TestFileBrowser::refresh()
{
    QFETCH(QByteArray, shown);
    QFETCH(QByteArray, removed);
    QFETCH(QByteArray, shownAfter);
    QFETCH(int, changes);
    Move(*m_browser, &FileBrowser::start, m_root->path() + '/' + shown);
    // Made after the directory was read, so the file can appear in the list just by a new reading.
    MakeFile(m_root->path() + "/docs/new.txt", 1);
    if (!removed.isEmpty())
        std::filesystem::remove_all((m_root->path() + '/' + removed).toStdString());
    // The browser has already read its volumes by now, so the added one shows whether refresh asks
    // again.
    m_volumes << "/media/new stick";
    QSignalSpy shownSpy(m_browser.get(), &FileBrowser::directoryShown);

    const QString message = FailureTextOf(Move(*m_browser, &FileBrowser::refresh));

    // A message comes exactly when the shown directory had vanished, although the refresh then
    // still ends in a directory that can be shown.
    QCOMPARE(message.isEmpty(), removed.isEmpty());
    QCOMPARE(shownHere(), shownAfter);
    QCOMPARE(OtherDirectoriesShown(shownSpy), changes);
    // One refresh sends one signal, whether it stays or has to climb.
    QCOMPARE(shownSpy.count(), 1);
    QCOMPARE(m_browser->volumes(), m_volumes); // read afresh too
    if (shownAfter == "docs")
        QVERIFY(Shown(m_browser->files()).contains("new.txt"));
}

void TestFileBrowser::volumes()
{
    const QByteArray stick = m_root->path() + "/stick";
    Move(*m_browser, &FileBrowser::start, m_root->path());
    // An index into m_volumes: 0 is the root and 1 the stick. The scratch directory lies above the
    // stick, so it belongs to the root.
    QCOMPARE(m_browser->currentVolume(), 0);

    Move(*m_browser, &FileBrowser::enterVolume, 1); // at first, the volume's root
    QCOMPARE(m_browser->directory(), stick);
    QCOMPARE(m_browser->currentVolume(), 1);
    // Makes album/2026 the directory last shown on volume 1, which the return further down has to
    // find again.
    Move(*m_browser, &FileBrowser::enter, stick + "/album/2026");
    Move(*m_browser, &FileBrowser::enterVolume, 0); // back to the directory last shown there
    QCOMPARE(shownHere(), ".");
    Move(*m_browser, &FileBrowser::enterVolume, 1);
    QCOMPARE(m_browser->directory(), stick + "/album/2026");

    // The directory last shown on a volume is gone: the nearest one above
    // it on that volume.
    Move(*m_browser, &FileBrowser::enterVolume, 0);
    // Removed while volume 0 is shown, so the browser finds out when it comes back. It then shows
    // the stick's root, and the message names the remembered directory.
    std::filesystem::remove_all((stick + "/album").toStdString());
    QVERIFY(FailureTextOf(Move(*m_browser, &FileBrowser::enterVolume, 1)).contains("/stick/album/2026"));
    QCOMPARE(m_browser->directory(), stick);
    QCOMPARE(m_browser->currentVolume(), 1);

    // A volume that cannot be entered: nothing changes.
    Move(*m_browser, &FileBrowser::enterVolume, 0);
    // Now the stick's own root is gone too, so volume 1 has no directory left to fall back on and
    // the browser stays on volume 0.
    std::filesystem::remove_all(stick.toStdString());
    QVERIFY(FailureTextOf(Move(*m_browser, &FileBrowser::enterVolume, 1)).contains("/stick"));
    QCOMPARE(shownHere(), ".");
    QCOMPARE(m_browser->currentVolume(), 0);
}

void TestFileBrowser::homeDirectory_data()
{
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("start");

    // These paths needn't exist on the machine: the result follows from the text of HOME alone.
    QTest::newRow("as it is") << QByteArray("/home/anna") << QByteArray("/home/anna");
    QTest::newRow("with a slash at the end") << QByteArray("/home/anna/") << QByteArray("/home/anna");
    QTest::newRow("with dots") << QByteArray("/home/./anna/../bert") << QByteArray("/home/bert");
    QTest::newRow("none: the root") << QByteArray() << QByteArray("/");
}

void TestFileBrowser::homeDirectory()
{
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, start);
    const QByteArray previous = qgetenv("HOME");
    qputenv("HOME", home);
    const QByteArray started = FileBrowser::HomeDirectory();
    // Put back before the comparison, because a failing QCOMPARE leaves the function at once and
    // the later tests would run with the changed HOME.
    qputenv("HOME", previous);
    QCOMPARE(started, start);
}

int main(int argc, char **argv)
{
    // Decided before the application object exists. The result of the second run becomes the
    // result of this one, so a failure there isn't lost.
    if (::geteuid() == 0)
        return RunThisProgramAs(nobody, argc, argv);
    QCoreApplication application(argc, argv);
    TestFileBrowser test;
    // qExec gives the number of failed tests, so the program ends with 0 just when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filebrowser.moc"
