// The main window, driven as a person drives it: clicks and keys on the
// named controls, in a home directory made for each test.

#include "formdriver.h"
#include "linebreaks.h"
#include "indexpage.h"
#include "publish.h"
#include "textlimit.h"
#include "scratchdirectory.h"
#include "windowfixture.h"
#include "version.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QPointer>

#include <filesystem>
#include <unistd.h>

// Clicks, types and pastes into the real form, then compares what its controls show, which errors
// and opened pages the driver recorded, and what lies on the disk. Most tests rest on the
// fixture's home directory with a.txt, B.txt and an index.html that reads "old page"; those that
// need another folder call restartIn(). Relative names such as index.html are resolved in the
// process's working directory, which is the folder the form shows. Recorded errors add up until a
// test clears them, so the tests compare the whole list. A _data() slot fills the table whose rows
// the slot of the same name fetches by column name.
class TestForm1 : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startState();
    void codeKeysWhereverTheFocusIs_data();
    void codeKeysWhereverTheFocusIs();
    void designLayout_data();
    void designLayout();
    void anchorsOnResize();
    void choosingWithMouseAndKeys();
    void selectAllLeavesOutThePage();
    void enterKey_data();
    void enterKey();
    void goWritesOpensAndShowsTheCode();
    void goFailure();
    void goInDirectoryWhosePathIsNotUtf8();
    void folderMovedOrDeletedWhileShown_data();
    void folderMovedOrDeletedWhileShown();
    void pastedTexts_data();
    void pastedTexts();
    void controlCharacters_data();
    void controlCharacters();
    void textsAsTheFieldsKeepThem_data();
    void textsAsTheFieldsKeepThem();
    void absatzAtTheLimit_data();
    void absatzAtTheLimit();
    void absatz_data();
    void absatz();
    void escapeKeepsTheWindow();
    void realErrorBox();
};

// Qt Test calls this before each data row, not once for each test function, so no row sees texts,
// choices or files that another row left.
void TestForm1::init()
{
    start();
}

// Runs after a failed row too: a failing QCOMPARE returns from the test slot at once, so anything
// cleaned up at a slot's end would be skipped.
void TestForm1::cleanup()
{
    stop();
}

void TestForm1::codeKeysWhereverTheFocusIs_data()
{
    // A tab bar has no text of its own to select or copy, so in that row the keys work only if the
    // window hands them to the code.
    QTest::addColumn<bool>("onTheTabBar"); // or in the code itself
    QTest::newRow("the tab bar") << true;
    QTest::newRow("the code") << false;
}

// On "HTML-Code", Ctrl+A and Ctrl+C copy the page's code, wherever the
// focus is on that tab; on "Dateiauswahl" they are the fields' own.
void TestForm1::codeKeysWhereverTheFocusIs()
{
    QFETCH(bool, onTheTabBar);
    // The code view is empty until a page has been made, so one file is chosen and "Go!" pressed
    // first.
    driver().clickRow("files", 0);
    driver().click("go");
    auto *tabs = driver().child<QTabWidget>("PageControl1");
    tabs->setCurrentIndex(1);
    QWidget *focus = onTheTabBar ? static_cast<QWidget *>(tabs->tabBar()) : driver().child("html");
    driver().form().activateWindow();
    // Activation is answered by the platform later, and Qt gives the keyboard focus and matches
    // shortcuts only in the active window; without the wait the keys could come too early.
    QVERIFY(QTest::qWaitForWindowActive(&driver().form()));
    focus->setFocus();
    // Otherwise text that an earlier row copied could pass for this row's copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    // The file ends its lines with CR LF, the copied text with LF alone. Latin-1 maps each byte to
    // one character, so no byte of the page can be lost in the comparison.
    QCOMPARE(copied, QString::fromLatin1(ReadWholeFile("index.html")).replace("\r\n", "\n"));

    // Back on the first tab, Ctrl+A is the headline's.
    tabs->setCurrentIndex(0);
    auto *headline = driver().child<QLineEdit>("headline");
    headline->setFocus();
    // With nothing selected beforehand, the selection found below can only come from Ctrl+A.
    headline->deselect();
    QTest::keyClick(headline, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(headline->selectedText(), headline->text());
}

void TestForm1::startState()
{
    QCOMPARE(driver().form().windowTitle(), "Pomadux " POMADUX_VERSION);
    auto *tabs = driver().child<QTabWidget>("PageControl1");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), "Dateiauswahl");
    QCOMPARE(tabs->tabText(1), "HTML-Code");
    QCOMPARE(tabs->currentIndex(), 0);

    // Nothing is chosen yet, and "Go!" can be pressed only while there is a file to link.
    QVERIFY(!driver().child<QPushButton>("go")->isEnabled());
    QCOMPARE(driver().child<QPushButton>("go")->text(), "Go!");
    QCOMPARE(driver().child<QPlainTextEdit>("subline")->placeholderText(),
             QString::fromUtf8("Eine neue Zeile im Browser macht „Absatz“"));
    QCOMPARE(driver().child<QPushButton>("Button1")->text(), "alles markieren");
    QCOMPARE(driver().child<QPushButton>("absatz")->text(), "Absatz");
    QCOMPARE(driver().child("go")->font().pointSize(), 14);
    QVERIFY(driver().child("go")->font().bold());
    QCOMPARE(driver().child<QLineEdit>("headline")->text(), QString::fromUtf8("Seitenüberschrift"));
    QVERIFY(driver().child<QPlainTextEdit>("subline")->toPlainText().isEmpty());
    QCOMPARE(driver().child<QGroupBox>("GroupBox3")->title(), "Dateiauswahl");
    QCOMPARE(driver().child<QGroupBox>("GroupBox1")->title(), QString::fromUtf8("Ausgewählte Dateien"));
    QCOMPARE(driver().child<QGroupBox>("GroupBox2")->title(), "Headline");
    QCOMPARE(driver().child<QGroupBox>("GroupBox4")->title(), "Subline");

    // The home directory, its plain files and its subdirectories; nothing hidden.
    QCOMPARE(WorkingDirectory(), home().path());
    // The order ignores case: by character codes "B.txt" would stand before "a.txt".
    QCOMPARE(shown("files"), QStringList({"a.txt", "B.txt", "index.html"}));
    // How many entries come first depends on where the scratch home lies, so the checks count from
    // the end: the folder shown, then its one visible subfolder.
    const QStringList directories = shown("dir");
    QCOMPARE(directories.last(), "docs");
    QCOMPARE(directories.at(directories.size() - 2), QFileInfo(home().path()).fileName());
    QCOMPARE(driver().child<QComboBox>("DriveComboBox1")->currentText(), "/");
    QCOMPARE(driver().child<QListView>("auswahl")->model()->rowCount(), 0);
    QCOMPARE(driver().child<QListView>("html")->model()->rowCount(), 0);
    QVERIFY(driver().errors.isEmpty());
}

void TestForm1::designLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    // Each rectangle is relative to the control's parent, so it means something only together with
    // the parent column.
    QTest::addColumn<QRect>("geometry");

    // Every control of the design, on its parent, exactly where it was
    // designed at the design size.
    QTest::newRow("PageControl1") << "PageControl1" << "Form1" << QRect(0, 0, 734, 500);
    QTest::newRow("GroupBox3") << "GroupBox3" << "TabSheet1" << QRect(0, 0, 281, 465);
    QTest::newRow("dir") << "dir" << "GroupBox3" << QRect(8, 40, 263, 113);
    QTest::newRow("files") << "files" << "GroupBox3" << QRect(8, 208, 265, 249);
    QTest::newRow("DriveComboBox1") << "DriveComboBox1" << "GroupBox3" << QRect(8, 16, 265, 19);
    QTest::newRow("Button1") << "Button1" << "GroupBox3" << QRect(8, 160, 265, 41);
    QTest::newRow("GroupBox1") << "GroupBox1" << "TabSheet1" << QRect(288, 0, 201, 465);
    QTest::newRow("auswahl") << "auswahl" << "GroupBox1" << QRect(8, 16, 182, 441);
    QTest::newRow("go") << "go" << "TabSheet1" << QRect(507, 344, 201, 121);
    QTest::newRow("GroupBox2") << "GroupBox2" << "TabSheet1" << QRect(495, 0, 225, 49);
    QTest::newRow("headline") << "headline" << "GroupBox2" << QRect(8, 16, 209, 21);
    QTest::newRow("GroupBox4") << "GroupBox4" << "TabSheet1" << QRect(495, 52, 225, 281);
    QTest::newRow("subline") << "subline" << "GroupBox4" << QRect(2, 15, 221, 264);
    // The button lies over the subline, with the same lower right corner: 148 + 75 = 2 + 221 = 223
    // across and 254 + 25 = 15 + 264 = 279 down.
    QTest::newRow("absatz") << "absatz" << "GroupBox4" << QRect(148, 254, 75, 25);
    // The tab bar and the frame take 8 of the 734 pixels across and 28 of the 500 down; the rest
    // is the page, which this list fills.
    QTest::newRow("html") << "html" << "TabSheet2" << QRect(0, 0, 726, 472);
}

void TestForm1::designLayout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);

    // The rectangles hold at this size alone, so a form that starts larger or smaller fails here
    // first, with a clearer message.
    QCOMPARE(driver().form().size(), QSize(734, 500));
    driver().child<QTabWidget>("PageControl1")->setCurrentIndex(1); // lays out the second page
    QCoreApplication::processEvents();
    QWidget *control = driver().child(qPrintable(name));
    // The same rectangle on another parent would be another place in the window, so the parent is
    // checked before the geometry.
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
}

void TestForm1::anchorsOnResize()
{
    const auto geometry = [this](const char *name) { return driver().child(name)->geometry(); };
    // Taken before the resize, so that each check below states only the change and not the
    // design's numbers again.
    const QRect go = geometry("go"), headlineGroup = geometry("GroupBox2"),
                sublineGroup = geometry("GroupBox4"), chosen = geometry("auswahl"),
                fileList = geometry("files"), dir = geometry("dir"),
                subline = geometry("subline"), absatz = geometry("absatz"),
                headline = geometry("headline");

    // 734 + 200 by 500 + 100: the 200 and 100 in the checks below are these differences.
    driver().form().resize(934, 600);
    QCoreApplication::processEvents();

    // translated() moves a rectangle and keeps its size; adjusted(), used below, moves its right
    // and lower edges and so makes it larger.
    QCOMPARE(geometry("go"), go.translated(200, 100));                // keeps to the corner
    QCOMPARE(geometry("GroupBox2"), headlineGroup.adjusted(0, 0, 200, 0)); // wider
    QCOMPARE(geometry("GroupBox4"), sublineGroup.adjusted(0, 0, 200, 100));
    QCOMPARE(geometry("auswahl"), chosen.adjusted(0, 0, 0, 100));     // its width stays
    // The directory list above keeps its height, so the file list takes all of the 100 new pixels
    // in their group.
    QCOMPARE(geometry("files"), fileList.adjusted(0, 0, 0, 100));
    QCOMPARE(geometry("dir"), dir);
    QCOMPARE(geometry("subline"), subline.adjusted(0, 0, 200, 100));   // fills its group
    QCOMPARE(geometry("absatz"), absatz.translated(200, 100)); // in the subline's corner
    QCOMPARE(geometry("headline"), headline.adjusted(0, 0, 200, 0)); // as wide as its group
    driver().child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    // Nothing was measured on this page before the resize, so the design size of 726 by 472 serves
    // as the start: 926 by 572 is expected.
    QCOMPARE(geometry("html"), QRect(0, 0, 726 + 200, 472 + 100)); // fills its page
    // The page that is not in front has to follow the window's width as well.
    QCOMPARE(driver().child("TabSheet2")->width(), driver().child("TabSheet1")->width());
}

void TestForm1::choosingWithMouseAndKeys()
{
    auto *go = driver().child<QPushButton>("go");

    // The rows are a.txt, B.txt and index.html, counted from 0. A plain click replaces the
    // selection, so B.txt alone is chosen.
    driver().clickRow("files", 1);
    QCOMPARE(shown("auswahl"), QStringList{"B.txt"});
    QVERIFY(go->isEnabled());

    driver().clickRow("files", 0, Qt::ControlModifier);
    QCOMPARE(shown("auswahl"), QStringList({"a.txt", "B.txt"})); // list order, not click order

    // The range starts at row 0, where the Ctrl+click left its anchor, and covers all three rows.
    // Had it started at row 1, a.txt would be missing from the result.
    driver().clickRow("files", 2, Qt::ShiftModifier); // the page itself is never chosen
    QCOMPARE(shown("auswahl"), QStringList({"a.txt", "B.txt"}));

    driver().clickRow("files", 2); // only the page selected: nothing to link
    QCOMPARE(shown("auswahl"), QStringList());
    QVERIFY(!go->isEnabled());

    auto *fileList = driver().child<QListView>("files");
    fileList->setFocus();
    // From row 2, which the last click made current, Up goes to row 1, B.txt, and replaces the
    // selection there.
    QTest::keyClick(fileList, Qt::Key_Up); // the keyboard chooses too
    driver().settle();
    QCOMPARE(shown("auswahl"), QStringList{"B.txt"});
    QVERIFY(go->isEnabled());
}

void TestForm1::selectAllLeavesOutThePage()
{
    // File names differ by case here, so this is a second file beside index.html. Only the exact
    // name of the page is left out, so this one can be linked.
    MakeFile("Index.html", 1);
    // The list was filled when the window started and has to be read again to show the new file.
    driver().form().RefreshFileList();
    driver().settle();
    chooseAll();
    // Selected and chosen are two things: all four rows are selected, index.html among them, but
    // three names reach the chosen list.
    QCOMPARE(driver().child<QListView>("files")->selectionModel()->selectedRows().size(), 4);
    QCOMPARE(shown("auswahl"),
             QStringList({"a.txt", "B.txt", "Index.html"}));
    QVERIFY(driver().child<QPushButton>("go")->isEnabled());
}

void TestForm1::enterKey_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("filesChosen");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("pagesMade");

    // The type of a value streamed into a row must be exactly that of its column; as an int the
    // key fits the "key" column, where a Qt::Key would not.
    const int enter = Qt::Key_Return;
    // With no file chosen "Go!" is disabled, and Enter must not get round that.
    QTest::newRow("headline, nothing chosen") << "headline" << false << enter << 0 << 0 << 0;
    QTest::newRow("headline") << "headline" << true << enter << 0 << 0 << 1;
    // The keypad's Enter has a key code of its own and brings KeypadModifier along. It still
    // counts as plain Enter, while Shift and Ctrl in the next two rows do not.
    QTest::newRow("headline, keypad Enter")
            << "headline" << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0 << 1;
    QTest::newRow("headline, Shift+Enter") << "headline" << true << enter << int(Qt::ShiftModifier) << 0 << 0;
    QTest::newRow("headline, Ctrl+Enter") << "headline" << true << enter << int(Qt::ControlModifier) << 0 << 0;
    QTest::newRow("file list") << "files" << true << enter << 0 << 0 << 1;
    QTest::newRow("chosen-file list") << "auswahl" << true << enter << 0 << 0 << 1;
    QTest::newRow("volume chooser") << "DriveComboBox1" << true << enter << 0 << 0 << 1;
    // Enter in this list could also mean opening the folder; the check of the working directory in
    // the test shows that it does not.
    QTest::newRow("directory list while Go! can be pressed") << "dir" << true << enter << 0 << 0 << 1;
    QTest::newRow("subline takes a new line") << "subline" << true << enter << 0 << 0 << 0;
    QTest::newRow("a focused button takes Enter") << "absatz" << true << enter << 0 << 0 << 0;
    // With the second tab in front "Go!" is out of sight, and Enter does not press it although
    // files are chosen.
    QTest::newRow("code view shown") << "html" << true << enter << 0 << 1 << 0;
}

void TestForm1::enterKey()
{
    QFETCH(QString, focus);
    QFETCH(bool, filesChosen);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, tab);
    QFETCH(int, pagesMade);

    if (filesChosen)
        chooseAll();
    // Comes before setFocus(), as a control on a page that is not shown cannot take the focus.
    driver().child<QTabWidget>("PageControl1")->setCurrentIndex(tab);
    QWidget *target = driver().child(qPrintable(focus));
    target->setFocus();
    const QByteArray directory = WorkingDirectory();

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    driver().settle();

    QCOMPARE(driver().opened.size(), pagesMade);
    // The fixture has already put an index.html in place, so its existence proves nothing; a page
    // counts as made only when the file no longer reads "old page".
    QCOMPARE(std::filesystem::exists("index.html") && ReadWholeFile("index.html") != "old page",
             pagesMade > 0);
    QCOMPARE(WorkingDirectory(), directory);
    // Enter did its usual work in the field: one line break, and no page.
    if (focus == "subline")
        QCOMPARE(driver().child<QPlainTextEdit>("subline")->toPlainText(), "\n");
    if (focus == "absatz")
        QCOMPARE(driver().child<QPlainTextEdit>("subline")->toPlainText(), "<br />\n");
}

void TestForm1::goWritesOpensAndShowsTheCode()
{
    auto *headline = driver().child<QLineEdit>("headline");
    // The field starts with its default headline; typing over the selection replaces it instead of
    // adding to it.
    headline->selectAll();
    Type(headline, QString::fromUtf8("Fotos & Grüße €"));
    auto *subline = driver().child<QPlainTextEdit>("subline");
    QTest::keyClicks(subline, "erste Zeile");
    // The break goes in at the caret and the caret moves behind it, so "zweite" lands on the
    // second line.
    driver().click("absatz");
    QTest::keyClicks(subline, "zweite");
    driver().clickRow("files", 0);
    driver().clickRow("files", 1, Qt::ControlModifier);

    driver().click("go");

    QVERIFY(driver().errors.isEmpty());
    QCOMPARE(driver().opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromUtf8(home().path()) + "/index.html")});
    // The busy cursor is still set while the page is opened and must be gone once the click
    // returns; a forgotten override cursor would stay over the whole program.
    QVERIFY(driver().busyWhileOpening);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(driver().child<QTabWidget>("PageControl1")->currentIndex(), 0); // the tab stays

    const QByteArray page = ReadWholeFile("index.html");
    // Characters beyond ASCII become decimal references, as ü becomes &#252; and € becomes
    // &#8364;. The ampersand is written as typed, just as the subline's "<br />" goes through as
    // markup.
    QVERIFY(page.contains(">Fotos & Gr&#252;&#223;e &#8364;</font></p>\r\n"));
    // The field holds a single LF after the break; the page has CR LF there, as at its other line
    // ends.
    QVERIFY(page.contains(">erste Zeile<br />\r\nzweite</font></p>\r\n"));
    QVERIFY(page.contains(R"(<a href="a.txt">)"));
    QVERIFY(page.contains("(2<font")); // B.txt, 2048 bytes

    // One row per page line: the two-line subline is one row.
    const QStringList code = shown("html");
    // Two files, and a subline that is not empty; goFailure() counts without one.
    QCOMPARE(code.size(), IndexPageLineCount(2, true));
    // Joins the rows as the file joins its lines, then turns the visible marks for CR LF inside a
    // row back into the real characters. The result must be the file, byte for byte.
    QString rows = code.join("\r\n") + "\r\n";
    rows.replace(QString::fromUtf8("␍␊"), "\r\n");
    QCOMPARE(rows, QString::fromLatin1(page));
    QCOMPARE(code.at(11), QString::fromUtf8(
            R"(    <p><font face="Arial, Helvetica, sans-serif">erste Zeile<br />␍␊zweite</font></p>)"));
    QCOMPARE(code.at(9), QString::fromUtf8(
            R"(    <p><font size="6" face="Arial, Helvetica, sans-serif">Fotos & Gr&#252;&#223;e &#8364;</font></p>)"));
}

void TestForm1::goFailure()
{
    ::unlink("index.html");
    // A directory of that name makes creating the page fail, whatever rights the user has. The
    // fixture's file had to go first, as both cannot have one name.
    MakeDirectory("index.html");
    driver().form().RefreshFileList();
    driver().settle();
    chooseAll();

    driver().click("go");

    QCOMPARE(driver().errors, QStringList{"Datei index.html kann nicht erstellt werden: Ist ein Verzeichnis."});
    QVERIFY(driver().opened.isEmpty());
    // The code is shown even though it could not be saved: two files, no subline.
    QCOMPARE(driver().child<QListView>("html")->model()->rowCount(), IndexPageLineCount(2, false)); // the new page
    // The failed attempt must neither remove the directory nor replace it.
    QVERIFY(std::filesystem::is_directory("index.html"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestForm1::goInDirectoryWhosePathIsNotUtf8()
{
    // The bytes FF and FE occur nowhere in valid UTF-8, so a path that went through QString would
    // come back changed. That is why it stays a QByteArray here.
    const QByteArray raw = home().path() + "/raw \xFF\xFE";
    MakeDirectory(raw);
    MakeFile(raw + "/x.txt", 3000);
    restartIn(raw);
    QCOMPARE(WorkingDirectory(), raw);

    chooseAll();
    driver().click("go");

    QCOMPARE(driver().errors, QStringList());
    QCOMPARE(EntriesOfWorkingDirectory(), QStringList({"index.html", "x.txt"})); // nothing else
    PageLines expected;
    // The same headline, subline, file name and size that the window has, so the file must match
    // the built page byte for byte.
    BuildIndexPage(QString::fromUtf8("Seitenüberschrift"), "", {"x.txt"}, {3000}, expected);
    QCOMPARE(ReadWholeFile("index.html"), expected.fileBytes());
    QCOMPARE(driver().opened.size(), 1);
    // Fully encoded, the path holds the two bytes as %FF and %FE, and percent-decoding gives them
    // back exactly. A decoded QString could not hold them.
    QCOMPARE(QByteArray::fromPercentEncoding(driver().opened.first().path(QUrl::FullyEncoded).toLatin1()),
             raw + "/index.html");
}

void TestForm1::folderMovedOrDeletedWhileShown_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::newRow("moved: the page opens where it went, F5 follows") << false;
    QTest::newRow("deleted: no page, F5 shows the folder above") << true;
}

// The folder shown is the one written into and opened, whatever became
// of its name.
void TestForm1::folderMovedOrDeletedWhileShown()
{
    QFETCH(bool, deleted);
    const QByteArray folder = home().path() + "/Projekt";
    const QByteArray moved = home().path() + "/Projekt 2026";
    MakeDirectory(folder);
    MakeFile(folder + "/x.txt", 3000);
    restartIn(folder);
    // The choice is made while the folder still has its old name; only then is it moved or deleted
    // behind the window's back.
    chooseAll();
    if (deleted)
        std::filesystem::remove_all(folder.toStdString());
    else
        std::filesystem::rename(folder.toStdString(), moved.toStdString());
    // Names the path as it was when the folder was shown. "Go!" and F5 report it with the same
    // words.
    const QString gone = QString::fromUtf8("Der Ordner „%1“ wurde gelöscht oder verschoben.")
                                 .arg(QString::fromUtf8(folder));

    driver().click("go");

    QCOMPARE(driver().errors, deleted ? QStringList{gone} : QStringList());
    // After a move the page is opened under the folder's new name; the old one would lead nowhere.
    QCOMPARE(driver().opened, deleted ? QList<QUrl>() : QList<QUrl>{IndexPageUrl(moved)});
    // Without this a page written into the folder above by mistake would go unnoticed.
    QCOMPARE(ReadWholeFile(home().path() + "/index.html"), "old page"); // the folder above's

    // The message of "Go!" is dropped so that the next check counts only what F5 reports.
    driver().errors.clear();
    QTest::keyClick(driver().child("headline"), Qt::Key_F5);
    driver().settle();

    QCOMPARE(driver().errors, deleted ? QStringList{gone} : QStringList());
    // F5 goes up to the home directory when the folder is gone, and takes on the new name when it
    // was moved.
    QCOMPARE(WorkingDirectory(), deleted ? home().path() : moved);
    // A moved folder keeps its choice through the refresh. After a deletion the files of the
    // folder above are listed but none is chosen, so "Go!" is disabled.
    QCOMPARE(shown("auswahl"), deleted ? QStringList() : QStringList{"x.txt"});
    QCOMPARE(driver().child("go")->isEnabled(), !deleted);
}

void TestForm1::pastedTexts_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("taken");

    for (const QByteArray field : {"headline", "subline"}) {
        // The limit itself still fits; the first length refused is one more.
        QTest::addRow("%s at the limit", field.constData()) << field << longestPageText << true;
        QTest::addRow("%s one more", field.constData()) << field << longestPageText + 1 << false;
        QTest::addRow("%s 10 MB", field.constData()) << field << qsizetype(10'000'000) << false;
    }
}

// A paste is taken whole or refused whole with a notice, never cut; typing
// on at the limit is refused too.
void TestForm1::pastedTexts()
{
    QFETCH(QByteArray, field);
    QFETCH(qsizetype, length);
    QFETCH(bool, taken);
    // The phrase has 18 characters. For a length of 100,000 it is repeated 100,000 / 18 + 1 = 5556
    // times, which gives 100,008, and left() cuts off the last 8.
    const QString text = QString(QStringLiteral("Lange Überschrift ")).repeated(length / 18 + 1).left(length);
    QGuiApplication::clipboard()->setText(text);
    QWidget *edit = driver().child(field.constData());
    // The two fields are of different classes with no common way to read their text.
    const auto shownText = [edit] {
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            return line->text();
        return static_cast<QPlainTextEdit *>(edit)->toPlainText();
    };
    const QString before = shownText();
    edit->setFocus();
    // The paste replaces the whole text, so the new length is that of the pasted text alone. Added
    // to the default headline, a text at the limit would be too long.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);

    const QString caption = field == "headline" ? QStringLiteral("Headline") : QStringLiteral("Subline");
    const QString notice = QStringLiteral("Der Text in „%1“ kann höchstens 100.000 Zeichen lang sein; "
                                          "die Eingabe wurde nicht übernommen.").arg(caption);
    if (!taken) {
        // The old text was selected for replacing, and a refused paste must leave it there.
        QCOMPARE(shownText(), before);
        QCOMPARE(driver().errors, QStringList{notice});
        return;
    }
    QCOMPARE(shownText(), text);
    QCOMPARE(driver().errors, QStringList());
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    // At the limit one more letter is one too many: the text stays and the first notice of this
    // row appears.
    QTest::keyClick(edit, Qt::Key_X);
    QCOMPARE(shownText(), text);
    QCOMPARE(driver().errors, QStringList{notice});

    chooseAll();
    driver().click("go");
    // The limit counts characters as typed: each Ü grows to six in the page, which is then longer
    // than the limit but still whole up to its closing tags.
    QVERIFY(ReadWholeFile("index.html").contains(QString(text).replace(u'Ü', "&#220;").toLatin1() + "</font></p>\r\n"));
}

void TestForm1::controlCharacters_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("way"); // "paste", "key" or "input method"
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");

    for (const QByteArray field : {"headline", "subline"}) {
        for (const QString way : {"paste", "key", "input method"}) {
            const char *f = field.constData();
            const QByteArray w = way.toLatin1();
            QTest::addRow("%s, %s: NUL", f, w.constData()) << field << way << QStringLiteral("a") + QChar(0) + "b" << false;
            // U+0085 is a control beyond ASCII, so a check that stops at DEL would let it in. The
            // no-break space below, U+00A0, comes just after that range and is taken.
            QTest::addRow("%s, %s: C1 next line", f, w.constData()) << field << way << QString::fromUtf8("a\u0085b") << false;
            QTest::addRow("%s, %s: escape", f, w.constData()) << field << way << QStringLiteral("a\x1B[31mb") << false;
            // No letter follows the escape: \x takes in as many hex digits as it finds, so a "b"
            // behind it would become part of the number.
            QTest::addRow("%s, %s: DEL", f, w.constData()) << field << way << QStringLiteral("a\x7F") << false;
            QTest::addRow("%s, %s: tab", f, w.constData()) << field << way << QStringLiteral("a\tb") << true;
            QTest::addRow("%s, %s: no-break space", f, w.constData()) << field << way << QString::fromUtf8("a\u00A0b") << true;
        }
    }
    // In this field a line break belongs to the text, whether it comes as LF or as CR LF, so the
    // row stands for the subline only.
    QTest::newRow("subline, paste: line breaks") << QByteArray("subline") << "paste"
                                                 << QStringLiteral("a\nb\r\nc") << true;
}

// NUL and other controls, however they come, are refused whole with a
// notice; tab, line breaks and other characters go in.
void TestForm1::controlCharacters()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, way);
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QWidget *edit = driver().child(field.constData());
    const auto shownText = [edit] {
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            return line->text();
        return static_cast<QPlainTextEdit *>(edit)->toPlainText();
    };
    const QString before = shownText();
    edit->setFocus();
    if (way == "paste") {
        QGuiApplication::clipboard()->setText(text);
        // The text goes in at the end with nothing selected, so a refusal has to leave exactly the
        // old text.
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else if (way == "key") {
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        // One key event carries the whole text. The unknown key code matches no shortcut or
        // editing key, so the text alone decides what happens.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text, {});
    } else {
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        // Text from an input method arrives in an event of its own, past the key and paste
        // handling, so it needs its own check in the field.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(edit, &commit);
    }

    const QString caption = field == "headline" ? QStringLiteral("Headline") : QStringLiteral("Subline");
    if (!taken) {
        QCOMPARE(shownText(), before);
        QCOMPARE(driver().errors,
                 QStringList{QStringLiteral("Der Text in „%1“ darf keine Steuerzeichen enthalten "
                                            "(außer Tabulator und Zeilenumbruch); die Eingabe wurde "
                                            "nicht übernommen.").arg(caption)});
        return;
    }
    QCOMPARE(driver().errors, QStringList());
    // Asks only whether something went in, as a field may hold a line break in another form than
    // it was pasted, such as LF for CR LF.
    QVERIFY2(shownText() != before, qPrintable(shownText()));
}

void TestForm1::textsAsTheFieldsKeepThem_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    // No row says whether its text is kept: the test compares the field with the rule, so a new
    // text needs no expected result.
    const QList<std::pair<const char *, QString>> texts{
            {"plain", QStringLiteral("Fotos 2026")},
            {"a tab", QStringLiteral("a\tb")},
            {"a line feed", QStringLiteral("a\nb")},
            {"a carriage return", QStringLiteral("a\rb")},
            {"CR LF", QStringLiteral("a\r\nb")},
            {"a line separator", QStringLiteral("a") + QChar(0x2028) + u'b'},
            {"a paragraph separator", QStringLiteral("a") + QChar(0x2029) + u'b'},
            {"a frame's start mark", QStringLiteral("a") + QChar(0xFDD0) + u'b'},
            {"a frame's end mark", QStringLiteral("a") + QChar(0xFDD1) + u'b'},
            {"an object mark", QStringLiteral("a") + QChar(0xFFFC) + u'b'},
            {"a byte-order mark", QStringLiteral("a") + QChar(0xFEFF) + u'b'},
            {"a noncharacter", QStringLiteral("a") + QChar(0xFFFF) + u'b'},
            {"a lone surrogate", QStringLiteral("a") + QChar(0xD800) + u'b'},
            {"an emoji", QString::fromUtf8("a😀b")},
    };
    for (const char *field : {"headline", "subline"}) {
        for (const auto &[name, text] : texts)
            QTest::addRow("%s: %s", field, name) << QByteArray(field) << text;
    }
}

// The rule of what the fields keep, which the command line and a page read
// back are held to, is what the window's own fields do: the headline, with
// its validator, takes a paste as it is exactly where the rule takes it;
// the subline's document gives back a text as it was put in exactly where
// the rule finds no line break it would change.
void TestForm1::textsAsTheFieldsKeepThem()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    bool keeps = false;
    bool ruleTakes = false;
    if (field == "headline") {
        auto *headline = driver().child<QLineEdit>("headline");
        // Emptied first, so that the field's whole text can be compared with the pasted one.
        headline->clear();
        QGuiApplication::clipboard()->setText(text);
        headline->setFocus();
        QTest::keyClick(headline, Qt::Key_V, Qt::ControlModifier);
        keeps = headline->text() == text;
        ruleTakes = !RefusalOf(text, PageTextField::Headline);
    } else {
        QTextDocument *document = driver().child<QPlainTextEdit>("subline")->document();
        QTextCursor cursor(document);
        cursor.select(QTextCursor::Document);
        // Goes straight into the document, past the checks on paste and typing, so only what the
        // document itself does to the text is seen.
        cursor.insertText(text);
        // The raw text is read because toPlainText() changes more than the ends of paragraphs,
        // no-break spaces for one. The document's own break characters then become LF again for
        // the comparison.
        keeps = LfFromDocument(document->toRawText()) == text;
        ruleTakes = !BreaksLineIn(PageTextField::Subline, text);
    }
    // Fails both ways: when the rule takes a text that the field changes, and when it refuses one
    // that the field keeps.
    QCOMPARE(keeps, ruleTakes);
}

void TestForm1::absatzAtTheLimit_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("taken");
    // 99,993 + 7 = 100,000, exactly the limit; the next row comes to 100,001.
    QTest::newRow("the break just fits") << longestPageText - 7 << true;
    QTest::newRow("one character too many") << longestPageText - 6 << false;
    // Were the 10 selected characters replaced, 99,998 - 10 + 7 = 99,995 would fit. They stay in
    // the text, so it would be 100,005 and is refused.
    QTest::newRow("at the limit, with text selected") << longestPageText - 2 << false;
}

// "Absatz" adds "<br />" and a line break, seven characters, as typing
// would: past the limit it is refused with the same notice.
void TestForm1::absatzAtTheLimit()
{
    QFETCH(qsizetype, length);
    QFETCH(bool, taken);
    auto *subline = driver().child<QPlainTextEdit>("subline");
    subline->setPlainText(QString(length, u'x'));
    QTextCursor cursor = subline->textCursor();
    cursor.setPosition(0);
    // Only the row with this tag selects something, the first ten characters; for the others the
    // anchor and the caret both stay at 0.
    cursor.setPosition(QTest::currentDataTag() == QByteArray("at the limit, with text selected") ? 10 : 0,
                       QTextCursor::KeepAnchor);
    subline->setTextCursor(cursor);
    driver().click("absatz");
    // In the row that fits, the first press fills the text to the limit and the second is refused,
    // which gives one notice. In the others both are refused, which gives two.
    driver().click("absatz");

    if (taken) {
        QCOMPARE(subline->toPlainText().size(), longestPageText);
        QCOMPARE(driver().errors.size(), 1); // the second press
    } else {
        QCOMPARE(subline->toPlainText().size(), length);
        QCOMPARE(driver().errors.size(), 2);
    }
    QCOMPARE(driver().errors.first(),
             QStringLiteral("Der Text in „Subline“ kann höchstens 100.000 Zeichen lang sein; "
                            "die Eingabe wurde nicht übernommen."));
}

void TestForm1::absatz_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<QString>("result");
    // The start of the selection plus the seven characters put in: for 3 to 7 the break goes in at
    // 3 and the caret ends at 10.
    QTest::addColumn<int>("caret");

    QTest::newRow("empty") << "" << 0 << 0 << "<br />\n" << 7;
    QTest::newRow("end of one line") << "Hallo" << 5 << 5 << "Hallo<br />\n" << 12;
    QTest::newRow("start") << "Hallo" << 0 << 0 << "<br />\nHallo" << 7;
    QTest::newRow("start of the second line") << "eins\nzwei" << 5 << 5
                                              << "eins\n<br />\nzwei" << 12;
    QTest::newRow("a selection stays, unselected") << "abcdefgh" << 3 << 7 << "abc<br />\ndefgh" << 10;
    // The anchor is at 7 and the caret at 3. The break still goes in at the smaller of the two, as
    // in the row above.
    QTest::newRow("selected backwards") << "abcdefgh" << 7 << 3 << "abc<br />\ndefgh" << 10;
}

void TestForm1::absatz()
{
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    QFETCH(QString, result);
    QFETCH(int, caret);

    auto *subline = driver().child<QPlainTextEdit>("subline");
    subline->setPlainText(text);
    QTextCursor cursor = subline->textCursor();
    cursor.setPosition(selectionStart);
    // Keeps the anchor at the start value, so equal values select nothing and a smaller end value
    // selects backwards.
    cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
    subline->setTextCursor(cursor);

    driver().click("absatz");

    QCOMPARE(subline->toPlainText(), result);
    QCOMPARE(subline->textCursor().position(), caret);
    QVERIFY(!subline->textCursor().hasSelection());
    // The click must leave the focus in the field, or the next key would go to the button.
    QCOMPARE(QApplication::focusWidget(), subline);

    QTest::keyClicks(subline, "x"); // typing goes on where the caret stands
    QCOMPARE(subline->toPlainText(), QString(result).insert(caret, 'x'));
    // Two steps undo the typed letter and the break, so the break's seven characters must not need
    // steps of their own. setPlainText() emptied the undo history, so nothing before the starting
    // text can come back.
    subline->undo(); // the break itself can be undone too
    subline->undo();
    QCOMPARE(subline->toPlainText(), text);
}

void TestForm1::escapeKeepsTheWindow()
{
    driver().child("headline")->setFocus();
    // In Qt, Escape dismisses a dialog by default; the main window must not go away on it.
    QTest::keyClick(driver().child("headline"), Qt::Key_Escape);
    QVERIFY(driver().form().isVisible());
}

void TestForm1::realErrorBox()
{
    // Calls the real box, not the driver's record of errors that the other tests read.
    Desktop::ShowErrorBox(&driver().form(), WithFullStop("Stream-Write-Fehler"));

    // Back at once, the box open over the window: no event loop of its own.
    QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QVERIFY(box);
    QCOMPARE(box->parentWidget(), &driver().form());
    QCOMPARE(box->windowTitle(), "Pomadux");
    QCOMPARE(box->text(), "Stream-Write-Fehler.");
    QCOMPARE(box->icon(), QMessageBox::Critical);
    box->accept();
    // Waiting runs the event loop, which a deferred deletion needs. The guarded pointer turns null
    // only when the box is destroyed, so a box that was merely hidden would fail here.
    QTRY_VERIFY(!box);
    // A text that already ends with a full stop gets no second one.
    QCOMPARE(WithFullStop("Schon zu Ende."), "Schon zu Ende.");
}

// Makes the QApplication before the test object, as widgets cannot exist without it, and then runs
// the slots.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
