// The window by keyboard and screen reader: one Tab loop through every
// control, the default button's look, the file managers' keys in the
// directory list, the code view's copy, the controls' accessible names and
// Qt's own texts in German.

#include "application.h"
#include "formdriver.h"
#include "scratchdirectory.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QFileInfo>
#include <QTest>

#include <memory>

// Sends key presses to the running window and checks where the focus lands, which folder is
// current, what was opened, what reached the clipboard and which names a screen reader gets. Qt
// Test calls init() and cleanup() around each test function and each of its data rows, so every
// case starts with a new window and the same small folder tree. Keys go through press() to
// whatever holds the focus at that moment, so a test first puts the focus where it needs it.
// chooseAllQuietly() makes "Go!" pressable without disturbing that focus, and makePage() takes the
// window on to the code view.
class TestKeyboard : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabLoop();
    void defaultButtonLook_data();
    void defaultButtonLook();
    void defaultButtonLookFollowsGo();
    void directoryKeys_data();
    void directoryKeys();
    void codeViewCopies();
    void longLinesScroll();
    void accessibleNames();
    void germanQtTexts();

private:
    QWidget *focus() const { return QApplication::focusWidget(); }
    // Gives an empty string when nothing has the focus, so a comparison fails with a readable
    // message instead of following a null pointer.
    QString focusName() const { return focus() ? focus()->objectName() : QString(); }
    // The target is looked up anew on each call, so a row of Tab presses follows the focus from
    // control to control. Settling afterwards lets the window react before the caller checks
    // anything.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(focus(), key, modifiers);
        driver().settle();
    }
    // Chooses every file without moving the focus.
    void chooseAllQuietly()
    {
        // Goes through the selection model because a click would take the focus along. The range
        // runs from row 0 to the last row, so two files give rows 0 to 1.
        auto *files = driver().child<QListView>("files");
        files->selectionModel()->select(
                QItemSelection(files->model()->index(0, 0),
                               files->model()->index(files->model()->rowCount() - 1, 0)),
                QItemSelectionModel::Select);
    }
    void makePage(const QByteArray &longName = {});
};

// The window must be active before a test body runs: QApplication::focusWidget() reports only a
// widget in the active window, and both press() and the focus checks depend on it.
void TestKeyboard::init()
{
    start([] {
        MakeFile("a.txt", 100);
        MakeFile("b.txt", 2048);
        MakeDirectory("docs");
        // The only file in docs, which lets other tests address it as row 0 there.
        MakeFile("docs/d1.txt", 5000);
    });
    driver().form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&driver().form()));
}

void TestKeyboard::cleanup()
{
    stop();
}

void TestKeyboard::tabLoop()
{
    // The tab bar is compared by pointer, the other stops by object name.
    auto *tabBar = driver().child<QTabWidget>("PageControl1")->tabBar();
    QCOMPARE(focus(), tabBar); // where the window starts

    chooseAllQuietly(); // "Go!" takes part only while it can be pressed
    QVERIFY(driver().child<QPushButton>("go")->isEnabled());
    // The expected Tab order after the tab bar. Qt skips disabled widgets, so "go" has its place
    // here only because of the choice made above.
    const QStringList firstPage{"dir",     "files", "DriveComboBox1", "Button1", "auswahl",
                                "go",      "headline", "subline",     "absatz"};
    for (const QString &name : firstPage) {
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), name);
    }
    // Nine Tabs went through the list; the tenth has to come back to the tab bar.
    press(Qt::Key_Tab);
    QCOMPARE(focus(), tabBar); // round the loop
    // Backwards from index 8, "absatz", to index 0, "dir". The signed index lets the loop end at
    // -1.
    for (qsizetype i = firstPage.size() - 1; i >= 0; --i) {
        press(Qt::Key_Backtab);
        QCOMPARE(focusName(), firstPage.at(i));
    }
    press(Qt::Key_Backtab);
    QCOMPARE(focus(), tabBar);

    press(Qt::Key_Tab, Qt::ControlModifier); // the other page
    QCOMPARE(driver().child<QTabWidget>("PageControl1")->currentIndex(), 1);
    QCOMPARE(focus(), tabBar);
    // This page has a single stop besides the tab bar, so two Tabs complete the loop.
    press(Qt::Key_Tab);
    QCOMPARE(focusName(), "html");
    press(Qt::Key_Tab);
    QCOMPARE(focus(), tabBar);
    press(Qt::Key_Backtab);
    QCOMPARE(focusName(), "html");
    press(Qt::Key_Tab, Qt::ControlModifier); // Ctrl+Tab from inside a page, too
    QCOMPARE(driver().child<QTabWidget>("PageControl1")->currentIndex(), 0);
}

void TestKeyboard::defaultButtonLook_data()
{
    // The object name of the control that gets the focus. The second column serves twice: as the
    // expected look of "Go!" and as whether Return opens a page.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("looksDefault");

    QTest::newRow("Go! itself") << "go" << true;
    QTest::newRow("headline") << "headline" << true;
    QTest::newRow("another button") << "Button1" << false;
    QTest::newRow("file list") << "files" << true;
    QTest::newRow("subline, which takes Enter") << "subline" << false;
    QTest::newRow("Absatz") << "absatz" << false;
    QTest::newRow("chosen-file list") << "auswahl" << true;
    QTest::newRow("directory list while Go! can be pressed") << "dir" << true;
}

void TestKeyboard::defaultButtonLook()
{
    QFETCH(QString, focus);
    QFETCH(bool, looksDefault);
    auto *go = driver().child<QPushButton>("go");
    chooseAllQuietly();
    // The look is on at the start, so the rows that expect false prove that moving the focus took
    // it away.
    QVERIFY(go->isDefault());

    driver().child(qPrintable(focus))->setFocus();
    QCOMPARE(go->isDefault(), looksDefault);

    // Enter presses "Go!" wherever it looks so.
    press(Qt::Key_Return);
    QCOMPARE(driver().opened.size(), looksDefault ? 1 : 0);
}

// In the directory list, Enter presses "Go!" exactly while it can be
// pressed; a folder opened from there changes that with the focus staying:
// one empties the choice, one whose page is taken back fills it.
void TestKeyboard::defaultButtonLookFollowsGo()
{
    auto *go = driver().child<QPushButton>("go");
    auto *dir = driver().child<QListView>("dir");
    const auto selectRow = [&](const QString &name) {
        // The row is found by its shown text, and setting the current index neither opens the
        // folder nor moves the focus.
        dir->setCurrentIndex(dir->model()->index(int(driver().shown("dir").indexOf(name)), 0));
    };
    // An empty folder: once it is open there is nothing to choose, and "Go!" has to go dead.
    MakeDirectory("plain");
    dir->setFocus();
    selectRow("docs");
    press(Qt::Key_Right);
    driver().clickRow("files", 0); // d1.txt
    driver().click("go"); // a page of ours in docs
    QCOMPARE(driver().opened.size(), 1);
    // The clicks on the file list and on "Go!" may have taken the focus, and the keys below are
    // meant for the directory list.
    dir->setFocus();
    press(Qt::Key_Backspace);
    QCOMPARE(WorkingDirectory(), home().path());

    chooseAllQuietly();
    QVERIFY(go->isEnabled());
    QVERIFY(go->isDefault());
    selectRow("plain");
    press(Qt::Key_Right);
    QCOMPARE(WorkingDirectory(), home().path() + "/plain");
    // With the focus unmoved, the changed look can only come from "Go!" being disabled, not from a
    // focus change.
    QCOMPARE(focus(), dir);
    QVERIFY(!go->isEnabled());
    QVERIFY(!go->isDefault());

    press(Qt::Key_Backspace);
    selectRow("docs");
    press(Qt::Key_Right);
    QCOMPARE(WorkingDirectory(), home().path() + "/docs");
    // Nobody chose d1.txt this time; the choice comes from the page written into docs earlier.
    QCOMPARE(driver().shown("auswahl"), QStringList{"d1.txt"});
    QCOMPARE(focus(), dir);
    QVERIFY(go->isEnabled());
    QVERIFY(go->isDefault());
    press(Qt::Key_Return);
    // One page from the click at the start and one from this Return.
    QCOMPARE(driver().opened.size(), 2);
    QVERIFY(driver().errors.isEmpty());
}

void TestKeyboard::directoryKeys_data()
{
    QTest::addColumn<bool>("goEnabled");
    QTest::newRow("Go! can be pressed") << true;
    QTest::newRow("Go! cannot be pressed") << false;
}

void TestKeyboard::directoryKeys()
{
    // Both rows run the same keys. With "Go!" pressable, a folder key that also reached the
    // default button would show up in the check of opened pages at the end.
    QFETCH(bool, goEnabled);
    if (goEnabled)
        chooseAllQuietly();
    auto *dir = driver().child<QListView>("dir");
    dir->setFocus();
    const auto selectRow = [&](const QString &name) {
        dir->setCurrentIndex(dir->model()->index(int(driver().shown("dir").indexOf(name)), 0));
    };

    selectRow("docs");
    press(Qt::Key_Right);
    QCOMPARE(WorkingDirectory(), home().path() + "/docs");
    press(Qt::Key_Backspace);
    QCOMPARE(WorkingDirectory(), home().path());
    // Set again, so the next key does not depend on where the cursor lands after going up.
    selectRow("docs");
    press(Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(WorkingDirectory(), home().path() + "/docs");
    press(Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(WorkingDirectory(), home().path());
    // The first letters of a name move the cursor to it.
    selectRow(QFileInfo(QFile::decodeName(home().path())).fileName());
    // Typed in quick succession, the two letters count as one search for "do". The cursor was put
    // on another row before, so it has to move to pass.
    QTest::keyClicks(dir, "do");
    QCOMPARE(dir->currentIndex().data().toString(), QStringLiteral("docs"));
    // The search moves only the cursor; the folder is not opened.
    QCOMPARE(WorkingDirectory(), home().path());
    QCOMPARE(focus(), dir);
    QVERIFY(driver().errors.isEmpty());
    QVERIFY(driver().opened.isEmpty()); // none of them pressed "Go!"
}

void TestKeyboard::makePage(const QByteArray &longName)
{
    // The window is already open when this file is made, so the list has to be read again before
    // the file can be chosen.
    if (!longName.isEmpty()) {
        MakeFile(longName, 1);
        driver().form().RefreshFileList();
        driver().settle();
    }
    driver().click("Button1");
    driver().click("go");
    QCOMPARE(driver().errors, QStringList());
    driver().child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    // Leaves the focus in the code view, where the callers' next press() calls are to arrive.
    driver().child("html")->setFocus();
}

void TestKeyboard::codeViewCopies()
{
    auto *subline = driver().child<QWidget>("subline");
    Type(subline, "eins");
    driver().click("absatz");
    Type(subline, "zwei");
    makePage();
    // The file's CRLF pairs become single line feeds, the form in which the clipboard text is
    // compared.
    const QString page = QString::fromLatin1(ReadWholeFile("index.html")).replace("\r\n", "\n");

    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), page); // real line breaks, no signs

    driver().clickRow("html", 11); // the subline's row
    // Extends the selection upwards from row 11 to row 9. The copy must still come in page order:
    // three rows, yet four lines of the page, 9 to 12, because a row can hold a line break of its
    // own.
    driver().clickRow("html", 9, Qt::ShiftModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), page.split('\n').mid(9, 4).join('\n') + '\n');
}

void TestKeyboard::longLinesScroll()
{
    // 12 times 17 characters plus the ending make 208, far wider than the view but within the
    // usual limit of 255 bytes for a file name.
    const QByteArray longName = QByteArray("a very long name ").repeated(12) + ".txt";
    makePage(longName);
    auto *html = driver().child<QListView>("html");
    // The list view lays out its rows with a delay; the scroll bar's range is right only after
    // that.
    QCoreApplication::processEvents();

    const QAbstractItemModel *model = html->model();
    int row = 0;
    while (!model->index(row, 0).data().toString().contains(QString::fromLatin1(longName)))
        ++row;
    const QString line = model->index(row, 0).data().toString();
    // A maximum above 0 means the content is wider than the visible part.
    QVERIFY(html->horizontalScrollBar()->maximum() > 0);
    // The row is as wide as its text: nothing is cut with "...".
    QVERIFY(html->visualRect(model->index(row, 0)).width() >= html->fontMetrics().horizontalAdvance(line));
    QCOMPARE(html->textElideMode(), Qt::ElideNone);
}

void TestKeyboard::accessibleNames()
{
    const QList<const char *> controls{
            "PageControl1", "TabSheet1", "GroupBox3", "dir",       "files",     "DriveComboBox1",
            "Button1",      "GroupBox1", "auswahl",   "go",        "GroupBox2", "headline",
            "GroupBox4",    "subline",   "absatz",    "TabSheet2", "html"};
    // Holds the names met so far, so a second control with the same name fails at once.
    QSet<QString> names;
    for (const char *control : controls) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(driver().child(control));
        QVERIFY2(accessible, control);
        const QString name = accessible->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty(), control);
        QVERIFY2(!names.contains(name), qPrintable(name)); // each tells itself apart
        names << name;
    }
    // The three that share "Dateiauswahl" on the screen say which they are.
    for (const char *control : {"TabSheet1", "GroupBox3"}) {
        const QString name = QAccessible::queryAccessibleInterface(driver().child(control))->text(QAccessible::Name);
        QVERIFY2(name.contains("Dateiauswahl") && name != "Dateiauswahl", qPrintable(name));
    }
    QAccessibleInterface *tabs = QAccessible::queryAccessibleInterface(
            driver().child<QTabWidget>("PageControl1")->tabBar());
    // The tabs come first among the children, and Qt may add its scroll buttons after them, hence
    // "at least" two.
    QCOMPARE(tabs->childCount() >= 2, true);
    // The tab itself keeps the plain word, which is why the page and the group box checked above
    // must say more.
    QCOMPARE(tabs->child(0)->text(QAccessible::Name), "Dateiauswahl");
    QCOMPARE(tabs->child(1)->text(QAccessible::Name), "HTML-Code");
}

void TestKeyboard::germanQtTexts()
{
    // Never shown: creating the standard button is enough to get its translated text.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), "Abbrechen");

    // The caller owns the menu that createStandardContextMenu() returns, so the pointer deletes
    // it.
    std::unique_ptr<QMenu> menu(driver().child<QLineEdit>("headline")->createStandardContextMenu());
    QStringList actions;
    for (const QAction *action : menu->actions())
        actions << action->text();
    // Searched for within the joined texts, since Qt can append the shortcut to an action's text.
    QVERIFY2(actions.join(", ").contains(QString::fromUtf8("&Rückgängig")), qPrintable(actions.join(", ")));

    QVERIFY(!QApplication::windowIcon().isNull());
    QCOMPARE(QGuiApplication::desktopFileName(), QLatin1String(applicationId));
}

// SetUpApplication() has to run after the QApplication exists and before the tests, as
// germanQtTexts() checks application-wide settings that no test makes itself. The exit code is the
// one from qExec(), nonzero when a test failed.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    SetUpApplication(application);
    TestKeyboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboard.moc"
