// The folder held is the one shown, written into and opened, whatever
// happens to its name: moved, swapped for another user's folder, deleted,
// deleted and made again, covered by a mount, or held through a bind mount
// that was lazily taken away. Each fate comes before a Go and before F5.
// The mounts need root; under CI they must run.

#include "cannotrunhere.h"
#include "directorylistmodel.h"
#include "browsermove.h"
#include "failuretext.h"
#include "filebrowser.h"
#include "filenamelistmodel.h"
#include "heldfolder.h"
#include "pagefile.h"
#include "publish.h"
#include "scratchdirectory.h"
#include "stepfollowing.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Fate {
    None,
    Moved,
    MovedToAnotherParent,
    SwappedForAnotherUsers,
    Deleted,
    DeletedAndMadeAgain,
    CoveredByAMount,
    BindMountTakenAway,
};

bool NeedsMounts(Fate fate)
{
    return fate == Fate::CoveredByAMount || fate == Fate::BindMountTakenAway;
}

QStringList Shown(const QAbstractItemModel *model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

bool HasPage(int folder)
{
    struct stat status {};
    return ::fstatat(folder, "index.html", &status, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

class TestHeldFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void beforeGo_data();
    void beforeGo();
    void beforeRefresh_data();
    void beforeRefresh();
    void walkingFromAMovedFolder();
    void walkingUpFromALinkedFolder();
    void currentPath_data();
    void currentPath();

private:
    void fates();
    // Befalls the folder shown, "shared/victim".
    void befall(Fate fate);
    QByteArray at(const QByteArray &relative) const { return m_root->path() + '/' + relative; }

    std::unique_ptr<ScratchDirectory> m_root;
    QuietStepFollower m_steps;
    std::unique_ptr<FileBrowser> m_browser;
    QList<QByteArray> m_mounts;
};

void TestHeldFolder::init()
{
    m_root = std::make_unique<ScratchDirectory>();
    MakeDirectory("shared");
    MakeDirectory("shared/victim");
    MakeFile("shared/victim/a.txt", 100);
    MakeFile("shared/victim/b.txt", 2048);
    MakeDirectory("shared/victim/sub");
    MakeDirectory("elsewhere");
    m_browser = std::make_unique<FileBrowser>([] { return QList<QByteArray>{"/"}; },
                                              DirectoryReading::HiddenNameFilter(), m_steps);
}

void TestHeldFolder::cleanup()
{
    m_browser.reset();
    for (auto mount = m_mounts.crbegin(); mount != m_mounts.crend(); ++mount)
        ::umount2(mount->constData(), MNT_DETACH);
    m_mounts.clear();
    m_root.reset();
}

void TestHeldFolder::fates()
{
    QTest::addColumn<Fate>("fate");
    QTest::addColumn<QByteArray>("nowAt"); // where the held folder is to be found, or empty
}

void TestHeldFolder::befall(Fate fate)
{
    const auto mount = [this](const char *source, const QByteArray &target, const char *type,
                              unsigned long flags) {
        QVERIFY2(::mount(source, target.constData(), type, flags, nullptr) == 0, strerror(errno));
        m_mounts << target;
    };
    const QByteArray victim = at("shared/victim");
    switch (fate) {
    case Fate::None:
        break;
    case Fate::Moved:
        std::filesystem::rename(victim.toStdString(), at("shared/moved").toStdString());
        break;
    case Fate::MovedToAnotherParent:
        std::filesystem::rename(victim.toStdString(), at("elsewhere/victim").toStdString());
        break;
    case Fate::SwappedForAnotherUsers:
        // In a shared folder without the sticky bit anybody may rename it
        // and put a folder of his own, with a page of his own, in its place.
        std::filesystem::rename(victim.toStdString(), at("shared/renamed").toStdString());
        MakeDirectory(victim);
        MakeFileWith(victim + "/index.html", "the other user's page");
        MakeFile(victim + "/a.txt", 1);
        QCOMPARE(::chown(victim.constData(), 4321, 4321), ::geteuid() == 0 ? 0 : -1);
        break;
    case Fate::Deleted:
        std::filesystem::remove_all(victim.toStdString());
        break;
    case Fate::DeletedAndMadeAgain:
        std::filesystem::remove_all(victim.toStdString());
        MakeDirectory(victim);
        MakeFile(victim + "/a.txt", 100);
        MakeFile(victim + "/b.txt", 2048);
        break;
    case Fate::CoveredByAMount:
        mount("none", victim, "tmpfs", 0);
        break;
    case Fate::BindMountTakenAway:
        // The folder was shown through a bind mount of "shared/source".
        QCOMPARE(::umount2(victim.constData(), MNT_DETACH), 0);
        m_mounts.removeAll(victim);
        break;
    }
}

void TestHeldFolder::beforeGo_data()
{
    fates();
    QTest::addColumn<bool>("written"); // into the folder held

    QTest::newRow("nothing happened") << Fate::None << QByteArray("shared/victim") << true;
    QTest::newRow("moved") << Fate::Moved << QByteArray("shared/moved") << true;
    QTest::newRow("moved to another parent")
            << Fate::MovedToAnotherParent << QByteArray("elsewhere/victim") << true;
    QTest::newRow("swapped for another user's folder")
            << Fate::SwappedForAnotherUsers << QByteArray("shared/renamed") << true;
    QTest::newRow("deleted: no page") << Fate::Deleted << QByteArray() << false;
    QTest::newRow("deleted and made again: no page")
            << Fate::DeletedAndMadeAgain << QByteArray() << false;
    QTest::newRow("covered by a mount: written, not opened")
            << Fate::CoveredByAMount << QByteArray() << true;
    QTest::newRow("a bind mount taken away: written, not opened")
            << Fate::BindMountTakenAway << QByteArray() << true;
}

// Go writes into the folder held and hands the browser the path that
// leads there now, or nothing.
void TestHeldFolder::beforeGo()
{
    QFETCH(Fate, fate);
    QFETCH(QByteArray, nowAt);
    QFETCH(bool, written);
    if (NeedsMounts(fate) && ::geteuid() != 0) {
        CANNOT_RUN_HERE("mounting needs root");
    }
    if (fate == Fate::BindMountTakenAway) {
        MakeDirectory(at("shared/source"));
        QCOMPARE(::mount(at("shared/source").constData(), at("shared/victim").constData(), nullptr,
                         MS_BIND, nullptr),
                 0);
        m_mounts << at("shared/victim");
    }
    const HeldFolder folder(at("shared/victim"));
    befall(fate);
    const QByteArray planted = BytesOrNone(at("shared/victim/index.html"));

    PageLines lines;
    StepControl control;
    QUrl address;
    QString failure;
    try {
        address = PublishIndexPage("Titel", {}, {"a.txt"}, {folder.fd(), at("shared/victim")}, lines,
                                   control);
    } catch (const Failed &error) {
        failure = FailureText(error.failure());
    }

    QCOMPARE(HasPage(folder.fd()), written);
    QCOMPARE(failure.isEmpty(), written);
    if (!written)
        QCOMPARE(failure, QString("Der Ordner „%1“ wurde gelöscht oder verschoben")
                                  .arg(QString::fromUtf8(at("shared/victim"))));
    QCOMPARE(address, nowAt.isEmpty() ? QUrl() : IndexPageUrl(at(nowAt)));
    if (!address.isEmpty()) {
        // The address leads to the page just written.
        struct stat there {}, written {};
        QCOMPARE(::stat(QFile::encodeName(address.toLocalFile()).constData(), &there), 0);
        QCOMPARE(::fstatat(folder.fd(), "index.html", &written, 0), 0);
        QCOMPARE(there.st_ino, written.st_ino);
    }
    // Whatever the old path leads to now, where that is another folder,
    // is not touched.
    if (nowAt != "shared/victim")
        QCOMPARE(BytesOrNone(at("shared/victim/index.html")), planted);
}

void TestHeldFolder::beforeRefresh_data()
{
    fates();
    QTest::addColumn<QByteArray>("shownAfter");
    QTest::addColumn<QStringList>("filesAfter");

    const QStringList held{"a.txt", "b.txt", "new.txt"};
    QTest::newRow("nothing happened")
            << Fate::None << QByteArray("shared/victim") << QByteArray("shared/victim") << held;
    QTest::newRow("moved: followed") << Fate::Moved << QByteArray("shared/moved")
                                     << QByteArray("shared/moved") << held;
    QTest::newRow("moved to another parent: followed")
            << Fate::MovedToAnotherParent << QByteArray("elsewhere/victim")
            << QByteArray("elsewhere/victim") << held;
    QTest::newRow("swapped for another user's folder: the held one followed")
            << Fate::SwappedForAnotherUsers << QByteArray("shared/renamed")
            << QByteArray("shared/renamed") << held;
    QTest::newRow("deleted: the folder above, as another")
            << Fate::Deleted << QByteArray() << QByteArray("shared") << QStringList();
    QTest::newRow("deleted and made again: the new one, as another")
            << Fate::DeletedAndMadeAgain << QByteArray() << QByteArray("shared/victim")
            << QStringList{"a.txt", "b.txt"};
    QTest::newRow("covered by a mount: what covers it, as another")
            << Fate::CoveredByAMount << QByteArray() << QByteArray("shared/victim") << QStringList();
    QTest::newRow("a bind mount taken away: what was under it, as another")
            << Fate::BindMountTakenAway << QByteArray() << QByteArray("shared/victim")
            << QStringList{"a.txt", "b.txt"};
}

// F5, and a return to the window, read the folder held: where it moved,
// the window follows it and keeps the chosen files; where no path leads
// to it any more, what its path leads to now is another folder.
void TestHeldFolder::beforeRefresh()
{
    QFETCH(Fate, fate);
    QFETCH(QByteArray, nowAt);
    QFETCH(QByteArray, shownAfter);
    QFETCH(QStringList, filesAfter);
    if (NeedsMounts(fate) && ::geteuid() != 0) {
        CANNOT_RUN_HERE("mounting needs root");
    }
    if (fate == Fate::BindMountTakenAway) {
        MakeDirectory(at("shared/source"));
        MakeFile(at("shared/source/a.txt"), 1);
        QCOMPARE(::mount(at("shared/source").constData(), at("shared/victim").constData(), nullptr,
                         MS_BIND, nullptr),
                 0);
        m_mounts << at("shared/victim");
    }
    Move(*m_browser, &FileBrowser::start, at("shared/victim"));
    befall(fate);
    if (!nowAt.isEmpty())
        MakeFile(at(nowAt + "/new.txt"), 1);
    QSignalSpy shown(m_browser.get(), &FileBrowser::directoryShown);

    const QString failure = FailureTextOf(Move(*m_browser, &FileBrowser::refresh));

    QCOMPARE(m_browser->directory(), at(shownAfter));
    QCOMPARE(Shown(m_browser->files()), filesAfter);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).value<FileBrowser::Shown>(),
             nowAt.isEmpty() ? FileBrowser::Shown::Another : FileBrowser::Shown::Again);
    QCOMPARE(failure, nowAt.isEmpty() ? QString("Der Ordner „%1“ wurde gelöscht oder verschoben")
                                                .arg(QString::fromUtf8(at("shared/victim")))
                                      : QString());
    // The working directory follows what is shown.
    struct stat here {}, there {};
    QCOMPARE(::stat(".", &here), 0);
    QCOMPARE(::stat(m_browser->directory().constData(), &there), 0);
    QCOMPARE(here.st_ino, there.st_ino);
}

// Into a subfolder and up to a parent, relative to the folder held, not by
// the path it had when it was shown.
void TestHeldFolder::walkingFromAMovedFolder()
{
    Move(*m_browser, &FileBrowser::start, at("shared/victim"));
    befall(Fate::MovedToAnotherParent);
    MakeDirectory(at("shared/victim"));
    MakeDirectory(at("shared/victim/sub"));

    Move(*m_browser, &FileBrowser::enter, at("shared/victim/sub"));
    QCOMPARE(m_browser->directory(), at("elsewhere/victim/sub"));
    Move(*m_browser, &FileBrowser::enterParent);
    QCOMPARE(m_browser->directory(), at("elsewhere/victim"));
    QCOMPARE(Shown(m_browser->files()), (QStringList{"a.txt", "b.txt"}));
    befall(Fate::None);
    Move(*m_browser, &FileBrowser::enterParent);
    QCOMPARE(m_browser->directory(), at("elsewhere"));
    // Two levels up at once, as a click on a row above does.
    Move(*m_browser, &FileBrowser::enter, at("elsewhere/victim/sub"));
    std::filesystem::rename(at("elsewhere").toStdString(), at("moved too").toStdString());
    Move(*m_browser, &FileBrowser::enter, m_root->path());
    QCOMPARE(m_browser->directory(), m_root->path());
}

// A folder taken through a link keeps the path the user took, and its
// parent is the one by name, as a shell's "cd .." goes.
void TestHeldFolder::walkingUpFromALinkedFolder()
{
    MakeDirectory(at("elsewhere/real"));
    MakeFile(at("elsewhere/real/r.txt"), 1);
    MakeSymlink(at("elsewhere/real"), at("shared/link"));
    Move(*m_browser, &FileBrowser::start, at("shared"));

    Move(*m_browser, &FileBrowser::enter, at("shared/link"));
    QCOMPARE(m_browser->directory(), at("shared/link"));
    QCOMPARE(Shown(m_browser->files()), QStringList{"r.txt"});
    Move(*m_browser, &FileBrowser::enterParent);
    QCOMPARE(m_browser->directory(), at("shared"));

    // Moved meanwhile, the link leads nowhere: where it is now.
    Move(*m_browser, &FileBrowser::enter, at("shared/link"));
    std::filesystem::rename(at("elsewhere/real").toStdString(), at("elsewhere/moved").toStdString());
    Move(*m_browser, &FileBrowser::refresh);
    QCOMPARE(m_browser->directory(), at("elsewhere/moved"));
    Move(*m_browser, &FileBrowser::enterParent);
    QCOMPARE(m_browser->directory(), at("elsewhere"));
}

void TestHeldFolder::currentPath_data()
{
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QByteArray>("shownAs");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QByteArray>("expected"); // empty: none

    QTest::newRow("as shown") << QByteArray("shared/victim") << QByteArray("shared/victim") << false
                              << QByteArray("shared/victim");
    QTest::newRow("through a link, as the user took it")
            << QByteArray("link") << QByteArray("link") << false << QByteArray("link");
    QTest::newRow("a path that leads elsewhere: where it is")
            << QByteArray("shared/victim") << QByteArray("elsewhere") << false
            << QByteArray("shared/victim");
    QTest::newRow("none shown: where it is")
            << QByteArray("shared/victim") << QByteArray() << false << QByteArray("shared/victim");
    QTest::newRow("a name that ends as the kernel marks a deleted one")
            << QByteArray("shared/victim (deleted)") << QByteArray() << false
            << QByteArray("shared/victim (deleted)");
    QTest::newRow("deleted") << QByteArray("shared/victim") << QByteArray("shared/victim") << true
                             << QByteArray();
    QTest::newRow("deleted, a folder of that name made again")
            << QByteArray("shared/victim (deleted)") << QByteArray() << true << QByteArray();
}

void TestHeldFolder::currentPath()
{
    QFETCH(QByteArray, held);
    QFETCH(QByteArray, shownAs);
    QFETCH(bool, deleted);
    QFETCH(QByteArray, expected);
    MakeSymlink("shared/victim", "link");
    MakeDirectory("shared/victim (deleted)");
    const HeldFolder folder(at(held));
    if (deleted) {
        std::filesystem::remove_all(at(held).toStdString());
        // What the kernel calls the deleted one, made again.
        std::filesystem::create_directory((at(held) + " (deleted)").toStdString());
    }
    QCOMPARE(IsDeleted(folder.fd()), deleted);
    QCOMPARE(CurrentPathOf(folder.fd(), shownAs.isEmpty() ? QByteArray() : at(shownAs)),
             expected.isEmpty() ? std::nullopt : std::optional<QByteArray>(at(expected)));
}

QTEST_GUILESS_MAIN(TestHeldFolder)

#include "tst_heldfolder.moc"
