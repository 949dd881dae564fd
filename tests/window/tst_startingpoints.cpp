// Where a person starts from: a folder's page of ours taken back when the
// folder is opened (its texts, unless typed over, and its files still
// there, in its order), and folders and files dropped onto the window.

#include "announcer.h"
#include "formdriver.h"
#include "pagewriting.h"
#include "indexpage.h"
#include "pagefile.h"
#include "scratchdirectory.h"
#include "sharemount.h"
#include "stepdialogs.h"
#include "textlimit.h"
#include "threadslot.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QListView>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// A drop of `paths` onto `widget`, as the file manager's drag ends there:
// whether the widget took it.
bool DropOnto(QWidget *widget, const QList<QByteArray> &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QByteArray &path : paths)
        urls << QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
    data.setUrls(urls);
    const QPoint at = widget->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

QString Subline(const FormDriver &driver)
{
    return driver.child<QPlainTextEdit>("subline")->toPlainText();
}

// The window back in front, as after a look at another program: it reads
// the folder shown again.
void ReturnTo(FormDriver &driver)
{
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    driver.settle();
}

int Row(const FormDriver &driver, const char *list, const QString &name)
{
    const int row = int(driver.shown(list).indexOf(name));
    if (row < 0)
        qFatal("no row %s in %s", qPrintable(name), list);
    return row;
}

} // namespace

class TestStartingPoints : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pageTakenBack();
    void pageTextsBelongToTheirFolder();
    void otherPagesChangeNothing_data();
    void otherPagesChangeNothing();
    void lockedPageIsNotTakenSilently();
    void returnTakesNothingAgain();
    void rowsAsTheListTakesThem_data();
    void rowsAsTheListTakesThem();
    void manyRowsAreOneSelection();
    void typedWhileThePageIsRead();
    void hangingPageIsAskedOnce();
    void pageChangedOnDisk_data();
    void pageChangedOnDisk();
    void takenAsItIsWhenAnswered();
    void lockedWhenReadThenTyped();
    void changedWhileGoWaitsForTheShare();
    void browserThatCannotOpen_data();
    void browserThatCannotOpen();
    void drops_data();
    void drops();
    void dropsOfNoFileHere();

private:
    QByteArray at(const QByteArray &relative) const { return m_root->path() + '/' + relative; }
    // Writes a page into `folder` as a person does: its files chosen, the
    // texts typed, "Go!".
    void writePage(const QByteArray &folder, const QList<int> &rows, const QString &headline,
                   const QString &subline);

    std::unique_ptr<ScratchDirectory> m_root;
};

void TestStartingPoints::init()
{
    m_root = std::make_unique<ScratchDirectory>();
    MakeDirectory("fotos");
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "Pr\xE4sentation.pdf"})
        MakeFile(QByteArray("fotos/") + name, 2048);
    MakeDirectory("other");
    MakeFile("other/x.txt", 10);
}

void TestStartingPoints::cleanup()
{
    m_root.reset();
}

void TestStartingPoints::writePage(const QByteArray &folder, const QList<int> &rows,
                                   const QString &headline, const QString &subline)
{
    FormDriver driver(folder);
    for (const int row : rows)
        driver.clickRow("files", row, Qt::ControlModifier);
    driver.child<QLineEdit>("headline")->setText(headline);
    driver.child<QPlainTextEdit>("subline")->setPlainText(subline);
    driver.click("go");
    QCOMPARE(driver.errors, QStringList());
    QCOMPARE(driver.opened.size(), 1);
}

// Started in a folder with a page of ours: the texts are the page's, and so
// are the chosen files; one more file and "Go!" give the page with it.
void TestStartingPoints::pageTakenBack()
{
    writePage(at("fotos"), {0, 2}, QString::fromUtf8("Fotos & Grüße"), "erste Zeile<br />\nzweite");
    const QByteArray page = ReadWholeFile(at("fotos/index.html"));

    FormDriver driver(at("fotos"));
    QCOMPARE(driver.child<QLineEdit>("headline")->text(), QString::fromUtf8("Fotos & Grüße"));
    QCOMPARE(Subline(driver), "erste Zeile<br />\nzweite");
    QCOMPARE(driver.shown("auswahl"), QStringList({"a.jpg", "c.jpg"}));
    QVERIFY(driver.child("go")->isEnabled());
    // Go again: the same page, byte for byte.
    driver.click("go");
    QCOMPARE(ReadWholeFile(at("fotos/index.html")), page);

    // The window is shown and comes to the front, and reads the folder
    // again: what the page chose is still selected, for one Ctrl+click.
    ReturnTo(driver);
    QCOMPARE(driver.child<QListView>("files")->selectionModel()->selectedRows().size(), 2);
    driver.clickRow("files", int(driver.shown("files").indexOf("b.jpg")), Qt::ControlModifier);
    QCOMPARE(driver.shown("auswahl"), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    driver.click("go");
    QVERIFY(ReadWholeFile(at("fotos/index.html")).contains("<a href=\"b.jpg\">"));

    // Opened from elsewhere too, with what a screen reader hears.
    MakeFile(at("fotos/d.jpg"), 1);
    FormDriver elsewhere(at("other"));
    elsewhere.doubleClickRow("dir", int(elsewhere.shown("dir").indexOf("other")) - 1);
    elsewhere.doubleClickRow("dir", int(elsewhere.shown("dir").indexOf("fotos")));
    QCOMPARE(elsewhere.shown("auswahl"), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    QCOMPARE(elsewhere.child<QLineEdit>("headline")->text(), QString::fromUtf8("Fotos & Grüße"));
    // Both, at once: one message would replace the other.
    QCOMPARE(elsewhere.form().findChild<Announcer *>()->message(),
             QString::fromUtf8("Ordner „fotos“ geöffnet: 6 Dateien. Seite übernommen: 3 Dateien "
                               "ausgewählt"));
}

// A page's texts belong to its folder: opening it shows them, whatever
// was typed for another folder (which Ctrl+Z gives back); a folder without
// a page of ours shows again what the person typed.
void TestStartingPoints::pageTextsBelongToTheirFolder()
{
    writePage(at("fotos"), {1}, "Fotos", "Sommer");
    FormDriver driver(at("other"));
    auto *headline = driver.child<QLineEdit>("headline");
    headline->selectAll();
    Type(headline, "Meine Seite");
    QString shown = "other";
    // Up to the folder above, then down into `folder`.
    const auto enter = [&](const char *folder) {
        driver.doubleClickRow("dir", int(driver.shown("dir").indexOf(shown)) - 1);
        driver.doubleClickRow("dir", int(driver.shown("dir").indexOf(folder)));
        shown = folder;
    };
    enter("fotos");
    QCOMPARE(headline->text(), "Fotos");
    QCOMPARE(Subline(driver), "Sommer");
    QCOMPARE(driver.shown("auswahl"), QStringList{"b.jpg"});
    QTest::keyClick(headline, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(headline->text(), "Meine Seite");
    QTest::keyClick(headline, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(headline->text(), "Fotos");

    // The page's texts, typed over, stay with the page's folder.
    Type(headline, " 2026");
    enter("other");
    QCOMPARE(headline->text(), "Meine Seite");
    QCOMPARE(Subline(driver), "");
    enter("fotos");
    QCOMPARE(headline->text(), "Fotos");
}

void TestStartingPoints::otherPagesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("edit"); // what is done to a page of ours
    QTest::newRow("edited by hand") << QByteArray("edit");
    QTest::newRow("another program's") << QByteArray("foreign");
    QTest::newRow("a link to a page of ours") << QByteArray("link");
    QTest::newRow("a folder of that name") << QByteArray("folder");
}

void TestStartingPoints::otherPagesChangeNothing()
{
    QFETCH(QByteArray, edit);
    writePage(at("fotos"), {0}, "Fotos", "Sommer");
    const QByteArray page = ReadWholeFile(at("fotos/index.html"));
    ::unlink(at("fotos/index.html").constData());
    if (edit == "edit")
        MakeFileWith(at("fotos/index.html"),
                     QByteArray(page).replace("</body>", "<p>Kontakt: anna@example.org</p>\r\n</body>"));
    else if (edit == "foreign")
        MakeFileWith(at("fotos/index.html"), "<html><body><a href=\"a.jpg\">a</a></body></html>\n");
    else if (edit == "link") {
        MakeFileWith(at("other/index.html"), page);
        MakeSymlink("../other/index.html", at("fotos/index.html"));
    } else
        MakeDirectory(at("fotos/index.html"));

    FormDriver driver(at("fotos"));
    QCOMPARE(driver.child<QLineEdit>("headline")->text(), QString::fromUtf8("Seitenüberschrift"));
    QCOMPARE(Subline(driver), "");
    QCOMPARE(driver.shown("auswahl"), QStringList());
    QCOMPARE(driver.errors, QStringList());
}

// A page of ours that another program holds locked for longer than it is
// waited for may be ours all the same: the person hears that nothing was
// taken, and the window's texts and choice stay as they are.
void TestStartingPoints::lockedPageIsNotTakenSilently()
{
    writePage(at("fotos"), {0}, "Fotos", "Sommer");
    const int holder = ::open(at("fotos/index.html").constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(holder >= 0);
    const auto letGo = qScopeGuard([holder] { ::close(holder); });
    struct flock lock {};
    lock.l_type = F_WRLCK;
    QCOMPARE(::fcntl(holder, F_OFD_SETLK, &lock), 0);

    FormDriver driver(at("other"));
    driver.doubleClickRow("dir", int(driver.shown("dir").indexOf("other")) - 1);
    driver.doubleClickRow("dir", int(driver.shown("dir").indexOf("fotos")));

    QCOMPARE(driver.errors, QStringList(QString::fromUtf8(
                                    "index.html ist von einem anderen Programm gesperrt: Überschrift, "
                                    "Unterzeile und Dateien der Seite wurden nicht übernommen.")));
    QCOMPARE(driver.child<QLineEdit>("headline")->text(), QString::fromUtf8("Seitenüberschrift"));
    QCOMPARE(Subline(driver), "");
    QCOMPARE(driver.shown("auswahl"), QStringList());
}

// Back from the browser, the same folder is read again, but its page not
// taken again: what the person changed since stays.
void TestStartingPoints::returnTakesNothingAgain()
{
    writePage(at("fotos"), {0}, "Fotos", "");
    FormDriver driver(at("fotos"));
    driver.clickRow("files", 1, Qt::ControlModifier);
    driver.child<QLineEdit>("headline")->setText("Neu");
    QCOMPARE(driver.shown("auswahl"), QStringList({"a.jpg", "b.jpg"}));

    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    driver.settle();
    QCOMPARE(driver.child<QLineEdit>("headline")->text(), "Neu");
    QCOMPARE(driver.shown("auswahl"), QStringList({"a.jpg", "b.jpg"}));
}

void TestStartingPoints::rowsAsTheListTakesThem_data()
{
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("subline");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QStringList>("chosen"); // none: nothing is taken

    QTest::newRow("a row twice: chosen once")
            << "Fotos" << "" << QList<QByteArray>{"c.jpg", "a.jpg", "c.jpg"}
            << QStringList({"c.jpg", "a.jpg"});
    // The page holds them as references, which the subline takes back as
    // typed, not as the line breaks its field would make of them: the page
    // stays the same, byte for byte.
    QTest::newRow("a line separator in the subline")
            << "Fotos" << QString::fromUtf8("eins\u2028zwei") << QList<QByteArray>{"a.jpg"}
            << QStringList{"a.jpg"};
    QTest::newRow("the frame marks of the subline's document")
            << "Fotos" << QString::fromUtf8("eins\uFDD0zwei\uFDD1drei") << QList<QByteArray>{"a.jpg"}
            << QStringList{"a.jpg"};
    QTest::newRow("a carriage return of its own")
            << "Fotos" << "eins\rzwei" << QList<QByteArray>{"a.jpg"} << QStringList();
    // The headline is one line; --update refuses these pages too.
    QTest::newRow("a line feed in the headline")
            << "Fo\ntos" << "" << QList<QByteArray>{"a.jpg"} << QStringList();
    QTest::newRow("a carriage return in the headline")
            << "Fo\rtos" << "" << QList<QByteArray>{"a.jpg"} << QStringList();
    // Longer than a line field takes unless told otherwise.
    QTest::newRow("the longest headline")
            << QString(longestPageText, 'x') << "" << QList<QByteArray>{"a.jpg"}
            << QStringList({"a.jpg"});
}

// A page the command line wrote, with what the window's lists and fields
// cannot hold as it is.
void TestStartingPoints::rowsAsTheListTakesThem()
{
    QFETCH(QString, headline);
    QFETCH(QString, subline);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QStringList, chosen);
    WritePageOf(at("fotos"), headline, subline, names);

    FormDriver driver(at("fotos"));
    QCOMPARE(driver.shown("auswahl"), chosen);
    QCOMPARE(driver.child<QLineEdit>("headline")->text(),
             chosen.isEmpty() ? QString::fromUtf8("Seitenüberschrift") : headline);
    if (chosen.isEmpty())
        return;
    // Taken back, the page comes out again as it was, but for its sizes.
    driver.click("go");
    QList<QByteArray> once;
    for (const QByteArray &name : names) {
        if (!once.contains(name))
            once << name;
    }
    PageLines expected;
    BuildIndexPage(headline, subline, once, QList<quint64>(once.size(), 2048), expected);
    QCOMPARE(ReadWholeFile(at("fotos/index.html")), expected.fileBytes());
}

// Every file of a large folder chosen by its page: one run of rows, so
// that a click in the list stays quick.
void TestStartingPoints::manyRowsAreOneSelection()
{
    MakeDirectory("many");
    QList<QByteArray> names;
    for (int i = 0; i < 3000; ++i) {
        names << "Datei " + QByteArray::number(10000 + i) + ".txt";
        MakeFile("many/" + names.last(), 1);
    }
    WritePageOf(at("many"), "Viele", "", names);

    FormDriver driver(at("many"));
    QCOMPARE(driver.shown("auswahl").size(), 3000);
    QCOMPARE(driver.child<QListView>("files")->selectionModel()->selection().size(), 1);
}

// Typed while the page of a share is read: what was typed stays, and the
// field that was not typed in takes the page's text.
void TestStartingPoints::typedWhileThePageIsRead()
{
    MakeDirectory("source");
    MakeDirectory("share");
    MakeFile("source/a.jpg", 10);
    WritePageOf(at("source"), "Geteilt", "vom Server", {"a.jpg"});
    ShareMount share(at("source"), at("share"),
                     {.hangWhile = at("hang"), .hangOnly = {QStringLiteral("read")}});
    REQUIRE_MOUNTED(share);
    FormDriver driver(m_root->path());
    auto *headline = driver.child<QLineEdit>("headline");

    share.hang(true);
    // Not driver.doubleClickRow(), which waits for the end.
    auto *dir = driver.child<QListView>("dir");
    const QPoint row = dir->visualRect(dir->model()->index(Row(driver, "dir", "share"), 0)).center();
    QTest::mouseClick(dir->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(dir->viewport(), Qt::LeftButton, {}, row);
    QVERIFY(driver.form().stepping());
    // The person goes on to the headline at once, and types over it.
    headline->setFocus();
    headline->selectAll();
    Type(headline, "Meine");
    share.hang(false);
    driver.settle();
    QCoreApplication::processEvents(); // the keys held meanwhile

    QCOMPARE(WorkingDirectory(), at("share"));
    QCOMPARE(headline->text(), "Meine");
    QCOMPARE(Subline(driver), "vom Server");
    QCOMPARE(driver.shown("auswahl"), QStringList{"a.jpg"});
}

// A share whose page does not answer: cancelled, it is not asked again
// each time the folder is opened, while the first request still waits.
void TestStartingPoints::hangingPageIsAskedOnce()
{
    MakeDirectory("source");
    MakeDirectory("share");
    MakeFile("source/a.jpg", 10);
    WritePageOf(at("source"), "Geteilt", "", {"a.jpg"});
    ShareMount share(at("source"), at("share"),
                     {.hangWhile = at("hang"), .hangOnly = {QStringLiteral("read")}});
    REQUIRE_MOUNTED(share);
    FormDriver driver(m_root->path());
    share.hang(true);
    StepDialogs dialogs(StepDialogs::Answer::Escape);

    driver.doubleClickRow("dir", Row(driver, "dir", "share"));
    QCOMPARE(dialogs.shown.size(), 1);
    const int threads = ThreadSlot::taken();
    for (int again = 0; again < 3; ++again) {
        driver.doubleClickRow("dir", Row(driver, "dir", QFileInfo(QFile::decodeName(m_root->path())).fileName()));
        driver.doubleClickRow("dir", Row(driver, "dir", "share"));
    }

    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(ThreadSlot::taken(), threads);
    QCOMPARE(WorkingDirectory(), at("share"));
    QCOMPARE(driver.shown("auswahl"), QStringList());
    QCOMPARE(driver.errors, QStringList());
    share.hang(false);
    QVERIFY(QTest::qWaitFor([] { return ThreadSlot::taken() == 0; }, 10000));
}

void TestStartingPoints::pageChangedOnDisk_data()
{
    QTest::addColumn<bool>("typed"); // the person typed after the page was read
    QTest::addColumn<int>("answer"); // to the question, where Go asks
    QTest::addColumn<QString>("headline"); // in the page after Go
    QTest::addColumn<QStringList>("rows");
    const QStringList script{"a.jpg", "c.jpg"};
    QTest::newRow("nothing changed by the person: taken back again")
            << false << int(ChangedPageAnswer::WriteNothing) << "Fotos" << script;
    QTest::newRow("typed, Escape: nothing written")
            << true << int(ChangedPageAnswer::WriteNothing) << "Fotos" << script;
    QTest::newRow("typed, written anyway")
            << true << int(ChangedPageAnswer::WriteAnyway) << "Meine Fotos" << QStringList{"a.jpg"};
    QTest::newRow("typed, taken from disk")
            << true << int(ChangedPageAnswer::TakeFromDisk) << "Fotos" << script;
}

// A script adds a row to the page while the window shows its folder: a
// return takes it back where the person changed nothing; otherwise Go
// asks, and does as the person answers.
void TestStartingPoints::pageChangedOnDisk()
{
    QFETCH(bool, typed);
    QFETCH(int, answer);
    QFETCH(QString, headline);
    QFETCH(QStringList, rows);
    WritePageOf(at("fotos"), "Fotos", "", {"a.jpg"});
    FormDriver driver(at("fotos"));
    driver.answer = ChangedPageAnswer(answer);
    auto *headlineField = driver.child<QLineEdit>("headline");
    if (typed) {
        headlineField->selectAll();
        Type(headlineField, "Meine Fotos");
    }
    WritePageOf(at("fotos"), "Fotos", "", {"a.jpg", "c.jpg"});
    ReturnTo(driver);
    const QStringList shownAfterReturn = typed ? QStringList{"a.jpg"} : QStringList{"a.jpg", "c.jpg"};
    QCOMPARE(driver.shown("auswahl"), shownAfterReturn);
    driver.click("go");
    driver.settle();
    QCOMPARE(driver.questions.size(), typed ? 1 : 0);
    if (typed)
        QVERIFY2(driver.questions.first().contains(QStringLiteral("1 Zeile kam hinzu")),
                 qPrintable(driver.questions.first()));
    if (ChangedPageAnswer(answer) == ChangedPageAnswer::TakeFromDisk) {
        QCOMPARE(headlineField->text(), "Fotos");
        QCOMPARE(driver.shown("auswahl"), rows);
        driver.click("go"); // the page as taken, once more
        driver.settle();
        QCOMPARE(driver.questions.size(), 1);
    }
    const QByteArray page = ReadWholeFile(at("fotos/index.html"));
    QCOMPARE(page.contains("Meine Fotos"), headline == "Meine Fotos");
    for (const char *name : {"a.jpg", "c.jpg"})
        QCOMPARE(page.contains(QByteArray("href=\"") + name), rows.contains(QLatin1String(name)));
    QCOMPARE(driver.errors, QStringList());
}

// "Seite übernehmen" takes the page as it is when the person answers,
// changed once more while the question stood.
void TestStartingPoints::takenAsItIsWhenAnswered()
{
    WritePageOf(at("fotos"), "A", "", {"a.jpg"});
    FormDriver driver(at("fotos"));
    auto *headline = driver.child<QLineEdit>("headline");
    headline->selectAll();
    Type(headline, "Meins");
    WritePageOf(at("fotos"), "B", "", {"a.jpg", "b.jpg"});
    driver.answer = ChangedPageAnswer::TakeFromDisk;
    driver.beforeAnswer = [&] { WritePageOf(at("fotos"), "C", "", {"c.jpg"}); };
    driver.click("go");
    driver.settle();
    QCOMPARE(driver.questions.size(), 1);
    QCOMPARE(headline->text(), "C");
    QCOMPARE(driver.shown("auswahl"), QStringList{"c.jpg"});
    QCOMPARE(driver.errors, QStringList());
}

// A page locked by another program when its folder was opened was never
// the person's: once free, a return does not take it over what the person
// typed and chose since, and Go asks.
void TestStartingPoints::lockedWhenReadThenTyped()
{
    WritePageOf(at("fotos"), "Fotos", "Sommer", {"a.jpg"});
    const int holder = ::open(at("fotos/index.html").constData(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    QCOMPARE(::fcntl(holder, F_OFD_SETLK, &lock), 0);
    auto closeHolder = qScopeGuard([holder] { ::close(holder); });
    (void)closeHolder;
    FormDriver driver(at("fotos"));
    QCOMPARE(driver.errors.size(), 1); // nothing taken, and the person hears why
    auto *headline = driver.child<QLineEdit>("headline");
    headline->selectAll();
    Type(headline, "Meins");
    driver.clickRow("files", Row(driver, "files", "b.jpg"));
    lock.l_type = F_UNLCK;
    QCOMPARE(::fcntl(holder, F_OFD_SETLK, &lock), 0);
    ReturnTo(driver);
    QCOMPARE(headline->text(), "Meins");
    QCOMPARE(driver.shown("auswahl"), QStringList{"b.jpg"});
    driver.click("go");
    QCOMPARE(driver.questions.size(), 1);
    QVERIFY(ReadWholeFile(at("fotos/index.html")).contains("Fotos"));
}

// On a slow share the page changes on the server while Go writes the new
// one: Go finds it at its end, and writes nothing over it.
void TestStartingPoints::changedWhileGoWaitsForTheShare()
{
    MakeDirectory("source");
    MakeDirectory("share");
    MakeFile("source/a.jpg", 10);
    WritePageOf(at("source"), "Geteilt", "", {"a.jpg"});
    ShareMount share(at("source"), at("share"),
                     {.hangWhile = at("hang"), .hangOnly = {QStringLiteral("rename"), QStringLiteral("write")}});
    REQUIRE_MOUNTED(share);
    StepDialogs dialogs(StepDialogs::Answer::Nothing);
    FormDriver driver(at("share"));
    auto *headline = driver.child<QLineEdit>("headline");
    QCOMPARE(headline->text(), "Geteilt");
    headline->selectAll();
    Type(headline, "Meins");
    share.hang(true);
    QTest::mouseClick(driver.child("go"), Qt::LeftButton);
    QVERIFY(driver.form().stepping());
    QTest::qWait(1500);
    WritePageOf(at("source"), "Vom Kollegen", "", {"a.jpg"}); // on the server
    share.hang(false);
    driver.settle();
    QVERIFY(ReadWholeFile(at("source/index.html")).contains("Vom Kollegen"));
    QCOMPARE(driver.errors.size() + driver.questions.size(), 1);
    QCOMPARE(driver.opened, QList<QUrl>());
}

void TestStartingPoints::browserThatCannotOpen_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("no xdg-open") << ENOENT << 0 << "xdg-open lässt sich nicht starten: ";
    QTest::newRow("the browser refuses") << 0 << 4 << "Das Programm zum Öffnen endete mit Status 4";
}

// The page is written, and the person hears where it went.
void TestStartingPoints::browserThatCannotOpen()
{
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QString, said);
    FormDriver driver(at("fotos"));
    driver.openingFails = std::pair{error, status};
    driver.clickRow("files", 0);
    driver.click("go");
    QCOMPARE(driver.errors.size(), 1);
    QVERIFY2(driver.errors.first().startsWith(QString::fromUtf8("„%1/index.html“ wurde geschrieben, aber nicht im "
                                                                "Browser geöffnet: ")
                                                      .arg(QString::fromUtf8(at("fotos")))),
             qPrintable(driver.errors.first()));
    QVERIFY2(driver.errors.first().contains(said), qPrintable(driver.errors.first()));
    QVERIFY(QFileInfo::exists(QString::fromUtf8(at("fotos/index.html"))));
}

void TestStartingPoints::drops_data()
{
    QTest::addColumn<QList<QByteArray>>("dropped"); // relative to the scratch folder
    QTest::addColumn<QByteArray>("onto"); // the control it is dropped onto
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("errors");

    QTest::newRow("a folder") << QList<QByteArray>{"fotos"} << QByteArray("files") << QByteArray("fotos")
                              << QStringList() << QStringList();
    QTest::newRow("a folder onto the headline")
            << QList<QByteArray>{"fotos"} << QByteArray("headline") << QByteArray("fotos") << QStringList()
            << QStringList();
    QTest::newRow("a file: its folder, the file chosen")
            << QList<QByteArray>{"fotos/c.jpg"} << QByteArray("dir") << QByteArray("fotos")
            << QStringList{"c.jpg"} << QStringList();
    QTest::newRow("files, chosen in the list's order; one of another folder left out")
            << QList<QByteArray>{"fotos/c.jpg", "other/x.txt", "fotos/a.jpg"} << QByteArray("subline")
            << QByteArray("fotos") << QStringList({"a.jpg", "c.jpg"}) << QStringList();
    QTest::newRow("a file whose name is not UTF-8")
            << QList<QByteArray>{"fotos/Pr\xE4sentation.pdf"} << QByteArray("auswahl") << QByteArray("fotos")
            << QStringList{QString::fromUtf8("Präsentation.pdf")} << QStringList();
    QTest::newRow("a file beside those chosen")
            << QList<QByteArray>{"other/x.txt"} << QByteArray("files") << QByteArray("other")
            << QStringList({"x.txt", "y.txt"}) << QStringList();
    QTest::newRow("a file's folder gone meanwhile: the nearest above, its page taken, and why")
            << QList<QByteArray>{"gone/f.txt"} << QByteArray("files") << QByteArray(".")
            << QStringList{"top.txt"}
            << QStringList{QString::fromUtf8("Verzeichnis „%1/gone/f.txt“ kann nicht geöffnet werden: "
                                             "Datei oder Verzeichnis nicht gefunden.")};
    QTest::newRow("a folder gone meanwhile: the nearest above, and why")
            << QList<QByteArray>{"gone"} << QByteArray("files") << QByteArray(".") << QStringList{"top.txt"}
            << QStringList{QString::fromUtf8("Verzeichnis „%1/gone“ kann nicht geöffnet werden: Datei "
                                             "oder Verzeichnis nicht gefunden.")};
}

void TestStartingPoints::drops()
{
    QFETCH(QList<QByteArray>, dropped);
    QFETCH(QByteArray, onto);
    QFETCH(QByteArray, shown);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, errors);
    MakeFile("other/y.txt", 10);
    MakeFile("top.txt", 10);
    WritePageOf(m_root->path(), QString::fromUtf8("Seitenüberschrift"), "", {"top.txt"});
    FormDriver driver(at("other"));
    driver.clickRow("files", int(driver.shown("files").indexOf("y.txt")));
    QList<QByteArray> paths;
    for (const QByteArray &path : dropped)
        paths << at(path);
    QWidget *target = driver.child(onto.constData());
    if (auto *edit = qobject_cast<QPlainTextEdit *>(target))
        target = edit->viewport();

    QVERIFY(DropOnto(target, paths));
    driver.settle();
    // The drag came from another program: coming back to the window reads
    // the folder again, and what was chosen stays selected.
    ReturnTo(driver);
    QCOMPARE(driver.child<QListView>("files")->selectionModel()->selectedRows().size(),
             driver.shown("auswahl").size());

    QCOMPARE(WorkingDirectory(), shown == "." ? m_root->path() : at(shown));
    QCOMPARE(driver.shown("auswahl"), chosen);
    for (QString &error : errors)
        error = error.arg(QString::fromUtf8(m_root->path()));
    QCOMPARE(driver.errors, errors);
    // The texts took nothing of the drop.
    QCOMPARE(driver.child<QLineEdit>("headline")->text(), QString::fromUtf8("Seitenüberschrift"));
    QCOMPARE(Subline(driver), "");
}

// What names no file of this machine is not taken: the window stays as
// it was.
void TestStartingPoints::dropsOfNoFileHere()
{
    FormDriver driver(at("other"));
    for (const QByteArray &url : {QByteArray("file://elsewhere") + at("fotos"),
                                  QByteArray("https://example.org/fotos/")}) {
        QMimeData data;
        data.setUrls({QUrl::fromEncoded(url)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(driver.child("files"), &enter);
        QVERIFY2(!enter.isAccepted(), url.constData());
    }
    QCOMPARE(WorkingDirectory(), at("other"));
}

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    TestStartingPoints test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startingpoints.moc"
