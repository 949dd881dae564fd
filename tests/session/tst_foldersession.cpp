// The folder session without a window: what a move to a folder, a return
// to it and a Go leave in hand, with the folder's page as it is on disk
// and as somebody else changes it meanwhile.

#include "filenamelistmodel.h"
#include "foldersession.h"
#include "indexpage.h"
#include "pagefile.h"
#include "pagewriting.h"
#include "publish.h"
#include "scratchdirectory.h"
#include "stepfollowing.h"

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>

namespace {

using Texts = FolderSession::Texts;
using Selection = FolderSession::Selection;

const Texts startTexts{QStringLiteral("Seitenüberschrift"), {}};

} // namespace

class TestFolderSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openingAFolder_data();
    void openingAFolder();
    void returnAfterAChangeOnDisk_data();
    void returnAfterAChangeOnDisk();
    void goIsHeldToThePageSeen_data();
    void goIsHeldToThePageSeen();
    void answersToAHeldGo();
    void whatGoWroteIsThePageSeen();
    void drops_data();
    void drops();
    void startingWithAFile();

private:
    QByteArray at(const QByteArray &relative) const { return m_root->path() + '/' + relative; }
    // Runs a move of the session to its end: what it settled.
    template<typename Move>
    FolderSession::Change settle(Move move)
    {
        QSignalSpy settled(m_session.get(), &FolderSession::settled);
        if (!move())
            qFatal("the move did not start");
        if (!settled.wait(60000))
            qFatal("the move did not settle");
        return settled.first().first().value<FolderSession::Change>();
    }
    FolderSession::Change enter(const char *folder)
    {
        return settle([&] { return m_session->enter(at(folder)); });
    }
    FolderSession::Change refresh()
    {
        return settle([&] { return m_session->refresh(); });
    }
    // A Go of what the session holds, to its end.
    static StepOutcome<QUrl> go(PublishStep &step)
    {
        if (!step.task().waitFor(std::chrono::minutes(1)))
            qFatal("the Go did not end");
        return step.task().outcome();
    }
    void choose(const QList<QByteArray> &names);

    std::unique_ptr<ScratchDirectory> m_root;
    QuietStepFollower m_steps;
    std::unique_ptr<FolderSession> m_session;
};

void TestFolderSession::init()
{
    m_root = std::make_unique<ScratchDirectory>();
    MakeDirectory("fotos");
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        MakeFile(QByteArray("fotos/") + name, 2048);
    MakeDirectory("other");
    MakeFile("other/x.txt", 10);
    m_session = std::make_unique<FolderSession>([] { return QList<QByteArray>{"/"}; },
                                                [](QByteArrayView) { return false; }, m_steps, startTexts);
    settle([&] { return m_session->start(at("other")); });
}

void TestFolderSession::cleanup()
{
    m_session.reset();
    m_root.reset();
}

// The rows of the file list that hold `names`, chosen as the person does.
void TestFolderSession::choose(const QList<QByteArray> &names)
{
    QItemSelection selection;
    const FileNameListModel *files = m_session->browser()->files();
    for (const QByteArray &name : names) {
        const int row = int(files->names().indexOf(name));
        QVERIFY(row >= 0);
        selection.select(files->index(row), files->index(row));
    }
    m_session->chooseRows(selection);
}

void TestFolderSession::openingAFolder_data()
{
    QTest::addColumn<QByteArray>("page"); // what fotos/index.html is
    QTest::addColumn<bool>("typed"); // the person typed a headline in "other" first
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("subline");
    QTest::addColumn<QList<QByteArray>>("chosen");
    QTest::addColumn<bool>("takenBack");
    const QList<QByteArray> page{"c.jpg", "a.jpg"};
    QTest::newRow("no page") << QByteArray() << false << "Seitenüberschrift" << "" << QList<QByteArray>() << false;
    QTest::newRow("no page, typed") << QByteArray() << true << "Meine" << "" << QList<QByteArray>() << false;
    QTest::newRow("ours") << QByteArray("ours") << false << "Fotos" << "Sommer\nam See" << page << true;
    QTest::newRow("ours, typed for another folder")
            << QByteArray("ours") << true << "Fotos" << "Sommer\nam See" << page << true;
    QTest::newRow("ours, a row of a file gone")
            << QByteArray("gone") << false << "Fotos" << "Sommer\nam See" << page << true;
    QTest::newRow("edited by hand") << QByteArray("edited") << true << "Meine" << "" << QList<QByteArray>() << false;
    QTest::newRow("another program's")
            << QByteArray("foreign") << false << "Seitenüberschrift" << "" << QList<QByteArray>() << false;
    QTest::newRow("a folder of that name")
            << QByteArray("folder") << true << "Meine" << "" << QList<QByteArray>() << false;
}

// Another folder shows its page of ours, whatever was typed for another
// one, and its texts stay with it: the folder after it, without one, shows
// what the person typed, or the start texts.
void TestFolderSession::openingAFolder()
{
    QFETCH(QByteArray, page);
    QFETCH(bool, typed);
    QFETCH(QString, headline);
    QFETCH(QString, subline);
    QFETCH(QList<QByteArray>, chosen);
    QFETCH(bool, takenBack);
    if (page == "ours" || page == "edited")
        WritePageOf(at("fotos"), "Fotos", "Sommer\r\nam See", {"c.jpg", "a.jpg"});
    if (page == "gone")
        WritePageOf(at("fotos"), "Fotos", "Sommer\r\nam See", {"c.jpg", "lost.jpg", "a.jpg"});
    if (page == "edited")
        MakeFileWith(at("fotos/index.html"),
                     ReadWholeFile(at("fotos/index.html")).replace("</body>", "<p>Kontakt</p>\r\n</body>"));
    if (page == "foreign")
        MakeFileWith(at("fotos/index.html"), "<html><body><a href=\"a.jpg\">a</a></body></html>\n");
    if (page == "folder")
        MakeDirectory(at("fotos/index.html"));
    const Texts own = typed ? Texts{QStringLiteral("Meine"), {}} : startTexts;
    if (typed)
        m_session->typed(own);

    const FolderSession::Change change = enter("fotos");
    QCOMPARE(change.failure.has_value(), false);
    QCOMPARE(m_session->texts().headline, headline);
    QCOMPARE(m_session->texts().subline, subline);
    QCOMPARE(m_session->chosen()->names(), chosen);
    QCOMPARE(change.selection, takenBack ? Selection::Chosen : Selection::Cleared);
    QCOMPARE(change.told.join(' ').contains(QStringLiteral("Seite übernommen")), takenBack);
    // Texts to show exactly where they are not the ones shown already.
    QCOMPARE(change.texts.has_value(), takenBack);
    if (change.texts)
        QCOMPARE(*change.texts, (Texts{headline, subline}));

    const FolderSession::Change back = enter("other");
    QCOMPARE(m_session->texts(), own);
    QCOMPARE(back.texts.has_value(), takenBack);
    QCOMPARE(m_session->chosen()->names(), QList<QByteArray>());
}

void TestFolderSession::returnAfterAChangeOnDisk_data()
{
    QTest::addColumn<QByteArray>("person"); // what the person did since the page was read
    QTest::addColumn<QByteArray>("disk"); // what somebody else did to the page meanwhile
    QTest::addColumn<bool>("takenBack");
    QTest::addColumn<QList<QByteArray>>("chosen");
    const QList<QByteArray> read{"a.jpg"};
    const QList<QByteArray> added{"a.jpg", "b.jpg"};
    QTest::newRow("nothing, nothing") << QByteArray() << QByteArray() << false << read;
    QTest::newRow("nothing, a row added") << QByteArray() << QByteArray("add") << true << added;
    QTest::newRow("nothing, the same page written again") << QByteArray() << QByteArray("same") << false << read;
    QTest::newRow("nothing, edited by hand") << QByteArray() << QByteArray("edit") << false << read;
    QTest::newRow("nothing, deleted") << QByteArray() << QByteArray("delete") << false << read;
    QTest::newRow("typed, a row added") << QByteArray("type") << QByteArray("add") << false << read;
    QTest::newRow("chose, a row added")
            << QByteArray("choose") << QByteArray("add") << false << QList<QByteArray>{"a.jpg", "c.jpg"};
}

// A return to the folder (or F5) takes its page back again where it was
// changed on disk and the person changed nothing since it was read.
void TestFolderSession::returnAfterAChangeOnDisk()
{
    QFETCH(QByteArray, person);
    QFETCH(QByteArray, disk);
    QFETCH(bool, takenBack);
    QFETCH(QList<QByteArray>, chosen);
    WritePageOf(at("fotos"), "Fotos", "", {"a.jpg"});
    enter("fotos");
    if (person == "type")
        m_session->typed({QStringLiteral("Fotos 2026"), {}});
    if (person == "choose")
        choose({"a.jpg", "c.jpg"});
    if (disk == "add")
        WritePageOf(at("fotos"), "Fotos", "", {"a.jpg", "b.jpg"});
    if (disk == "same")
        WritePageOf(at("fotos"), "Fotos", "", {"a.jpg"});
    if (disk == "edit")
        MakeFileWith(at("fotos/index.html"), ReadWholeFile(at("fotos/index.html")) + "<!-- -->");
    if (disk == "delete")
        QCOMPARE(::unlink(at("fotos/index.html").constData()), 0);

    const FolderSession::Change change = refresh();
    QCOMPARE(m_session->chosen()->names(), chosen);
    QCOMPARE(change.told.join(' ').contains(QStringLiteral("neu übernommen")), takenBack);
    if (takenBack)
        QCOMPARE(change.selection, Selection::Chosen);
}

void TestFolderSession::goIsHeldToThePageSeen_data()
{
    QTest::addColumn<QByteArray>("before"); // what fotos/index.html was when the folder was opened
    QTest::addColumn<QByteArray>("disk"); // what became of it before the Go
    QTest::addColumn<bool>("held");
    QTest::newRow("ours, unchanged") << QByteArray("ours") << QByteArray() << false;
    QTest::newRow("ours, written again the same") << QByteArray("ours") << QByteArray("same") << false;
    QTest::newRow("ours, a row added") << QByteArray("ours") << QByteArray("add") << true;
    QTest::newRow("ours, the headline changed") << QByteArray("ours") << QByteArray("headline") << true;
    QTest::newRow("ours, edited by hand") << QByteArray("ours") << QByteArray("edit") << true;
    QTest::newRow("ours, deleted") << QByteArray("ours") << QByteArray("delete") << true;
    QTest::newRow("ours, now a folder") << QByteArray("ours") << QByteArray("folder") << false;
    QTest::newRow("ours, now a link") << QByteArray("ours") << QByteArray("link") << true;
    QTest::newRow("none, then one of ours") << QByteArray() << QByteArray("add") << true;
    QTest::newRow("none, then another's") << QByteArray() << QByteArray("foreign") << false;
    QTest::newRow("another's, edited again") << QByteArray("foreign") << QByteArray("foreign") << false;
}

// A Go after the person changed something (here a text) is held where the
// page there is no longer the one read, changed in the moment between the
// return and the Go too; nothing is written then.
void TestFolderSession::goIsHeldToThePageSeen()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, disk);
    QFETCH(bool, held);
    if (before == "ours")
        WritePageOf(at("fotos"), "Fotos", "", {"a.jpg"});
    if (before == "foreign")
        MakeFileWith(at("fotos/index.html"), "<html>von Hand</html>\n");
    enter("fotos");
    choose({"a.jpg", "c.jpg"});
    m_session->typed({QStringLiteral("Meine Fotos"), {}});
    if (disk == "same")
        WritePageOf(at("fotos"), "Fotos", "", {"a.jpg"});
    if (disk == "add")
        WritePageOf(at("fotos"), "Fotos", "", {"a.jpg", "b.jpg"});
    if (disk == "headline")
        WritePageOf(at("fotos"), "Fotos vom See", "", {"a.jpg"});
    if (disk == "edit")
        MakeFileWith(at("fotos/index.html"), ReadWholeFile(at("fotos/index.html")) + "<!-- -->");
    if (disk == "delete")
        QCOMPARE(::unlink(at("fotos/index.html").constData()), 0);
    if (disk == "folder") {
        QCOMPARE(::unlink(at("fotos/index.html").constData()), 0);
        MakeDirectory(at("fotos/index.html"));
    }
    if (disk == "foreign")
        MakeFileWith(at("fotos/index.html"), "<html>von Hand, noch einmal</html>\n");
    if (disk == "link") {
        MakeFileWith(at("elsewhere.html"), ReadWholeFile(at("fotos/index.html")));
        QCOMPARE(::unlink(at("fotos/index.html").constData()), 0);
        MakeSymlink(at("elsewhere.html"), at("fotos/index.html"));
    }
    const QByteArray onDisk = disk == "folder" ? QByteArray() : BytesOrNone(at("fotos/index.html"));

    PublishStep step(m_session->goRequest());
    const StepOutcome<QUrl> outcome = go(step);
    const bool wasHeld = outcome.failure && outcome.failure->kind == Failure::Kind::PageChangedSinceSeen;
    QCOMPARE(wasHeld, held);
    if (held) {
        QCOMPARE(BytesOrNone(at("fotos/index.html")), onDisk);
        QVERIFY(ChangeBetween(*m_session->pageSeen(), step.pages().found).has_value());
    } else if (disk != "folder") {
        QCOMPARE(outcome.end, StepEnd::Done);
    }
}

// Asked about the page changed on disk, the person writes over it, or
// takes it as it is: its texts and files.
void TestFolderSession::answersToAHeldGo()
{
    WritePageOf(at("fotos"), "Fotos", "", {"a.jpg"});
    enter("fotos");
    m_session->typed({QStringLiteral("Meine Fotos"), {}});
    WritePageOf(at("fotos"), "Fotos vom See", "Juni", {"a.jpg", "b.jpg"});
    PublishStep held(m_session->goRequest());
    QCOMPARE(go(held).failure->kind, Failure::Kind::PageChangedSinceSeen);
    const PageChange change = *ChangeBetween(*m_session->pageSeen(), held.pages().found);
    QCOMPARE(change, (PageChange{.headline = true, .subline = true, .rowsCame = 1}));

    // Taken as it is when the person answers: changed once more meanwhile.
    WritePageOf(at("fotos"), "Fotos vom See", "Juni", {"b.jpg", "a.jpg"});
    const FolderSession::Change taken = settle([&] { return m_session->takeBackFromDisk(); });
    QCOMPARE(*taken.texts, (Texts{QStringLiteral("Fotos vom See"), QStringLiteral("Juni")}));
    QCOMPARE(m_session->chosen()->names(), (QList<QByteArray>{"b.jpg", "a.jpg"}));
    QCOMPARE(taken.failure.has_value(), false);
    PublishStep afterTaking(m_session->goRequest());
    QCOMPARE(go(afterTaking).end, StepEnd::Done);

    // Written over.
    m_session->typed({QStringLiteral("Meine Fotos"), {}});
    WritePageOf(at("fotos"), "Fotos", "", {"c.jpg"});
    PublishStep heldAgain(m_session->goRequest());
    QCOMPARE(go(heldAgain).failure->kind, Failure::Kind::PageChangedSinceSeen);
    m_session->writeOver(heldAgain.pages().found);
    PublishStep overIt(m_session->goRequest());
    QCOMPARE(go(overIt).end, StepEnd::Done);
    m_session->wrote(overIt.pages().written);
    QVERIFY(ReadWholeFile(at("fotos/index.html")).contains("Meine Fotos"));

    // Asked to take a page that is no page of ours by then: nothing taken,
    // the person hears why, and the next Go asks again.
    m_session->typed({QStringLiteral("Noch einmal"), {}});
    WritePageOf(at("fotos"), "Fotos", "", {"c.jpg"});
    PublishStep heldOnceMore(m_session->goRequest());
    QCOMPARE(go(heldOnceMore).failure->kind, Failure::Kind::PageChangedSinceSeen);
    MakeFileWith(at("fotos/index.html"), "<html>von Hand</html>\n");
    const FolderSession::Change notTaken = settle([&] { return m_session->takeBackFromDisk(); });
    QCOMPARE(notTaken.failure->kind, Failure::Kind::NotOurPage);
    QCOMPARE(m_session->texts().headline, "Noch einmal");
    PublishStep askedAgain(m_session->goRequest());
    QCOMPARE(go(askedAgain).failure->kind, Failure::Kind::PageChangedSinceSeen);
}

// What a Go wrote is the page seen: the return after it takes nothing
// back, and the next Go is not held.
void TestFolderSession::whatGoWroteIsThePageSeen()
{
    WritePageOf(at("fotos"), "Fotos", "", {"a.jpg"});
    enter("fotos");
    m_session->typed({QStringLiteral("Meine Fotos"), {}});
    choose({"b.jpg"});
    PublishStep step(m_session->goRequest());
    QCOMPARE(go(step).end, StepEnd::Done);
    m_session->wrote(step.pages().written);
    struct stat status {};
    QCOMPARE(::lstat(at("fotos/index.html").constData(), &status), 0);
    QCOMPARE(m_session->pageSeen()->stamp, StampOf(status));

    const FolderSession::Change change = refresh();
    QCOMPARE(change.told, QStringList());
    QCOMPARE(change.texts.has_value(), false);
    QCOMPARE(m_session->texts().headline, "Meine Fotos");
    PublishStep again(m_session->goRequest());
    QCOMPARE(go(again).end, StepEnd::Done);
}

void TestFolderSession::drops_data()
{
    QTest::addColumn<QList<QByteArray>>("dropped"); // relative to the scratch folder
    QTest::addColumn<QByteArray>("shown"); // the folder shown after it
    QTest::addColumn<QList<QByteArray>>("chosen");
    QTest::addColumn<bool>("fails"); // the person hears why, as for any move
    QTest::newRow("a folder") << QList<QByteArray>{"fotos"} << QByteArray("fotos") << QList<QByteArray>() << false;
    QTest::newRow("a file of another folder")
            << QList<QByteArray>{"fotos/b.jpg"} << QByteArray("fotos") << QList<QByteArray>{"b.jpg"} << false;
    QTest::newRow("files of two folders: the first's")
            << QList<QByteArray>{"fotos/c.jpg", "other/x.txt", "fotos/a.jpg"} << QByteArray("fotos")
            << QList<QByteArray>{"a.jpg", "c.jpg"} << false;
    QTest::newRow("a file of the folder shown, beside those chosen")
            << QList<QByteArray>{"other/y.txt"} << QByteArray("other")
            << QList<QByteArray>{"x.txt", "y.txt"} << false;
    QTest::newRow("a file gone") << QList<QByteArray>{"fotos/lost.jpg"} << QByteArray("fotos")
                                 << QList<QByteArray>() << true;
}

void TestFolderSession::drops()
{
    QFETCH(QList<QByteArray>, dropped);
    QFETCH(QByteArray, shown);
    QFETCH(QList<QByteArray>, chosen);
    QFETCH(bool, fails);
    MakeFile(at("other/y.txt"), 10);
    refresh();
    choose({"x.txt"});
    QList<QByteArray> paths;
    for (const QByteArray &path : dropped)
        paths << at(path);
    const FolderSession::Change change = settle([&] { return m_session->drop(paths); });
    QCOMPARE(change.failure.has_value(), fails);
    QCOMPARE(m_session->browser()->directory(), at(shown));
    QCOMPARE(m_session->chosen()->names(), chosen);
}

// `pomadux FILE`: its folder, with the file chosen.
void TestFolderSession::startingWithAFile()
{
    m_session = std::make_unique<FolderSession>([] { return QList<QByteArray>{"/"}; },
                                                [](QByteArrayView) { return false; }, m_steps, startTexts);
    const FolderSession::Change change = settle([&] { return m_session->start(at("other"), at("fotos/b.jpg")); });
    QCOMPARE(change.failure.has_value(), false);
    QCOMPARE(m_session->browser()->directory(), at("fotos"));
    QCOMPARE(m_session->chosen()->names(), QList<QByteArray>{"b.jpg"});
    QCOMPARE(change.selection, Selection::Chosen);
}

QTEST_GUILESS_MAIN(TestFolderSession)
#include "tst_foldersession.moc"
