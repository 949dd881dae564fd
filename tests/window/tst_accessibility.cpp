// What the window tells a screen reader, as Qt's accessibility interfaces
// give it: roles, names, states, descriptions and actions, and the events
// sent when a folder is opened, files are chosen and the page is written.
// Qt sends those events only while its bridge to the accessibility bus
// runs, so the test runs itself inside a desktop session of its own (see
// accessibilitysession.h). What Orca then speaks is tested in
// tst_screenreader.cpp.

#include "accessibilitysession.h"
#include "formdriver.h"
#include "scratchdirectory.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTabWidget>
#include <QTest>

namespace {

// An accessibility event as a screen reader gets it: its kind, whom it is
// about and, for the announcer's, the message.
struct SentEvent
{
    QAccessible::Event type;
    // Empty when the event came without an object.
    QString objectName;
    // The item's number within the object, or -1 when the event is about the object itself.
    int child;
    QString name;
};

// Global because installUpdateHandler takes a plain function, which has no test object to write
// to. init() empties it, and tests empty it again after steps whose events must not count.
QList<SentEvent> sentEvents;

// Qt calls this for the events it sends once initTestCase() has installed it. The name is read at
// that moment and copied, since the announcer's name changes with the next message.
void Record(QAccessibleEvent *event)
{
    // Can be null, in which case the name is recorded as empty.
    QAccessibleInterface *about = event->accessibleInterface();
    sentEvents.append({event->type(), event->object() ? event->object()->objectName() : QString(),
                       event->child(), about ? about->text(QAccessible::Name) : QString()});
}

// The messages the window announced since the recording began.
QStringList Announced()
{
    QStringList messages;
    for (const SentEvent &event : std::as_const(sentEvents)) {
        // Only the showing counts. The NameChanged event just before it carries the same text, so
        // taking both would list each message twice.
        if (event.type == QAccessible::ObjectShow && event.objectName == "announcer")
            messages << event.name;
    }
    return messages;
}

QAccessibleInterface *Accessible(QObject *object)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    // Ends the whole program instead of returning null, so callers may use the result without a
    // check of their own.
    if (!accessible)
        qFatal("%s has no accessible interface", qPrintable(object->objectName()));
    return accessible;
}

} // namespace

class TestAccessibility : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roles_data();
    void roles();
    void volumeChooserKeepsItsName();
    void listsSayWhetherTheyTakeSeveral_data();
    void listsSayWhetherTheyTakeSeveral();
    void fileItemsSayWhetherTheyAreChosen();
    void listsGiveTheirSelection_data();
    void listsGiveTheirSelection();
    void directoryEntriesSayWhereTheyAre();
    void directoryEntriesOpen();
    void directoryListNamesItsCurrentEntry();
    void focusedEntryOutlivesItsFolder();
    void announcements_data();
    void announcements();
    void nothingAnnouncedWhereNothingChanged();
    void lineEditsReadWhole_data();
    void lineEditsReadWhole();

private:
    QAccessibleInterface *control(const char *name) const { return Accessible(driver().child(name)); }
    // The row depends on what the list shows at the moment, so it must be asked for again after a
    // folder is opened. It is -1 when the name is not in the list.
    int dirRow(const QString &name) const { return int(driver().shown("dir").indexOf(name)); }
};

void TestAccessibility::initTestCase()
{
    // The bridge comes up with the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10'000);
    // Installed once for the whole run, and only after the bridge is up.
    QAccessible::installUpdateHandler(Record);
}

void TestAccessibility::init()
{
    start([] {
        MakeSampleHome();
        MakeDirectory("Projekt");
        MakeFile("Projekt/a.txt", 10);
        MakeFile("Projekt/b.pdf", 3000);
        MakeFile("Projekt/c.html", 20);
    });
    // What the window sent while it came up is not part of any test.
    sentEvents.clear();
}

void TestAccessibility::cleanup()
{
    stop();
}

void TestAccessibility::roles_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");

    QTest::newRow("window") << "Form1" << QAccessible::Window;
    QTest::newRow("first tab page") << "TabSheet1" << QAccessible::PageTab;
    QTest::newRow("second tab page") << "TabSheet2" << QAccessible::PageTab;
    QTest::newRow("volume chooser") << "DriveComboBox1" << QAccessible::ComboBox;
    QTest::newRow("directory list") << "dir" << QAccessible::List;
    QTest::newRow("file list") << "files" << QAccessible::List;
    QTest::newRow("chosen files") << "auswahl" << QAccessible::List;
    QTest::newRow("code view") << "html" << QAccessible::List;
    QTest::newRow("headline") << "headline" << QAccessible::EditableText;
}

void TestAccessibility::roles()
{
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    // The window comes from form(); every other row is looked up by its object name.
    QWidget *widget = control == "Form1" ? &driver().form() : driver().child(qPrintable(control));

    QCOMPARE(Accessible(widget)->role(), role);
    if (control == "Form1")
        QCOMPARE(Accessible(widget)->text(QAccessible::Name), driver().form().windowTitle());
}

void TestAccessibility::volumeChooserKeepsItsName()
{
    QAccessibleInterface *chooser = control("DriveComboBox1");
    const QString volume = driver().child<QComboBox>("DriveComboBox1")->currentText();
    // With an empty volume the comparisons below could pass without having shown anything.
    QVERIFY(!volume.isEmpty());

    // The name says what the control is for and the value says what is chosen. If the current
    // entry took the place of the name, a listener would hear a volume but not that it is the
    // drive chooser.
    QCOMPARE(chooser->text(QAccessible::Name), "Laufwerk");
    QCOMPARE(chooser->text(QAccessible::Value), volume);
    QAccessibleTextInterface *text = chooser->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), volume);
    QVERIFY(chooser->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
}

void TestAccessibility::listsSayWhetherTheyTakeSeveral_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("several");

    QTest::newRow("directories") << "dir" << false;
    QTest::newRow("files") << "files" << true;
    QTest::newRow("chosen files") << "auswahl" << false;
    QTest::newRow("code") << "html" << true;
}

void TestAccessibility::listsSayWhetherTheyTakeSeveral()
{
    QFETCH(QString, list);
    QFETCH(bool, several);

    QAccessibleInterface *view = control(qPrintable(list));
    QCOMPARE(bool(view->state().multiSelectable), several);
    // The description says it too, before the list's own, for the screen
    // readers that speak no such state of a list (Orca 48).
    const QString description = view->text(QAccessible::Description);
    QCOMPARE(description.startsWith("Mehrfachauswahl mit Umschalt- oder Strg-Taste. "), several);
    QCOMPARE(description.contains("Mehrfachauswahl"), several);
    const QString own = driver().child(qPrintable(list))->accessibleDescription();
    QVERIFY(!own.isEmpty());
    QVERIFY2(description.endsWith(own), qPrintable(description));
}

void TestAccessibility::fileItemsSayWhetherTheyAreChosen()
{
    driver().clickRow("files", 0);
    // Row 1 is left out on purpose: a selection with a gap shows that the state is kept for each
    // item and not for a range.
    driver().clickRow("files", 2, Qt::ControlModifier);
    QAccessibleInterface *files = control("files");
    QCOMPARE(files->childCount(), 3); // a.txt, B.txt, index.html

    QList<bool> selected;
    for (int row = 0; row < files->childCount(); ++row)
        selected << bool(files->child(row)->state().selected);
    QCOMPARE(selected, QList<bool>({true, false, true}));
    QCOMPARE(files->tableInterface()->selectedRows(), QList<int>({0, 2}));
    QCOMPARE(files->tableInterface()->selectedRowCount(), 2);
    QCOMPARE(files->child(1)->text(QAccessible::Name), "B.txt");
    QCOMPARE(files->indexOfChild(files->child(2)), 2);

    // Toggling an item through its action chooses it, as Ctrl+Space does.
    files->child(1)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The toggle added row 1 to rows 0 and 2, so all three are selected, yet only two count as
    // chosen.
    QCOMPARE(driver().shown("auswahl"), QStringList({"a.txt", "B.txt"})); // never index.html
}

void TestAccessibility::listsGiveTheirSelection_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("files") << "files";
    QTest::newRow("chosen files") << "auswahl";
    QTest::newRow("code") << "html";
}

// Where Qt has the selection interface (6.5 on), the lists offer it: two
// files selected are read back through it, and chosen through it.
void TestAccessibility::listsGiveTheirSelection()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // The selection interface does not exist in these versions, so the body below would not even
    // compile.
    QSKIP("Qt before 6.5 has no selection interface");
#else
    QFETCH(QString, list);
    // "alles markieren" fills the list of chosen files and "go" the code view, so each of the
    // three lists has the second row that is clicked below.
    driver().click("Button1");
    driver().click("go");
    QAccessibleInterface *view = control(qPrintable(list));
    QAccessibleSelectionInterface *selection = view->selectionInterface();
    QVERIFY(selection);

    if (list == "files") {
        // A click without a modifier drops the selection that Button1 made; the second click then
        // adds row 2, which leaves a.txt and index.html.
        driver().clickRow("files", 0);
        driver().clickRow("files", 2, Qt::ControlModifier);
    } else {
        driver().clickRow(qPrintable(list), 1);
    }
    // For the file list the names are known. For the other two the expected name is read from row
    // 1, the row just clicked.
    const QStringList expected = list == "files" ? QStringList{"a.txt", "index.html"}
                                                 : QStringList{view->child(1)->text(QAccessible::Name)};
    QCOMPARE(selection->selectedItemCount(), expected.size());
    QStringList names;
    for (QAccessibleInterface *item : selection->selectedItems())
        names << item->text(QAccessible::Name);
    QCOMPARE(names, expected);
    QCOMPARE(selection->selectedItem(0)->text(QAccessible::Name), expected.first());
    // Two expected names mean the file list, where row 2 was clicked last; otherwise the only
    // selected row is 1.
    QVERIFY(selection->isSelected(view->child(expected.size() == 2 ? 2 : 1)));
    // Row 0 is selected in the file list, so this says something about the other two lists only.
    QVERIFY(!selection->isSelected(view->child(0)) || list == "files");

    if (list == "files") {
        // Selecting adds to what is there. Rows 0 and 2 stay selected, so a.txt is still chosen
        // beside B.txt; taking row 0 out then leaves B.txt.
        QVERIFY(selection->select(view->child(1)));
        QCOMPARE(driver().shown("auswahl"), QStringList({"a.txt", "B.txt"})); // never index.html
        QVERIFY(selection->unselect(view->child(0)));
        QCOMPARE(driver().shown("auswahl"), QStringList({"B.txt"}));
        QVERIFY(selection->clear());
        QCOMPARE(selection->selectedItemCount(), 0);
    }
#endif
}

void TestAccessibility::directoryEntriesSayWhereTheyAre()
{
    // Opening the folder changes the rows of the list, which is why the row of "Projekt" is looked
    // up a second time below.
    driver().doubleClickRow("dir", dirRow("Projekt"));
    QCOMPARE(driver().shown("files"), QStringList({"a.txt", "b.pdf", "c.html"}));
    QAccessibleInterface *dir = control("dir");
    const int open = dirRow("Projekt");
    // Rules out -1 for a missing entry, and 0 as well, since the last line of this test reads the
    // row above.
    QVERIFY(open > 0);

    for (int row = 0; row < dir->childCount(); ++row) {
        // The open folder divides the list. Were it in row 3, rows 0 to 2 would be its parents and
        // rows from 4 on its subfolders.
        const QString expected = row < open ? "übergeordneter Ordner"
                : row == open               ? "geöffneter Ordner"
                                            : "Unterordner";
        QCOMPARE(dir->child(row)->text(QAccessible::Description), expected);
        QCOMPARE(dir->child(row)->actionInterface()->actionNames(), QStringList({"öffnen"}));
    }
    QCOMPARE(dir->child(open)->text(QAccessible::Name), "Projekt");
    QCOMPARE(dir->child(open - 1)->text(QAccessible::Description), "übergeordneter Ordner");
}

void TestAccessibility::directoryEntriesOpen()
{
    QAccessibleInterface *entry = control("dir")->child(dirRow("Projekt"));
    // The action is found by its German name, the same one that actionNames() lists.
    entry->actionInterface()->doAction("öffnen");
    // Later, not within the screen reader's call.
    QVERIFY(!WorkingDirectory().endsWith("/Projekt"));

    // Lets the event loop run until the folder has been opened; the check above must come before
    // any events are handled.
    QTRY_VERIFY(WorkingDirectory().endsWith("/Projekt"));
    QCOMPARE(driver().shown("files"), QStringList({"a.txt", "b.pdf", "c.html"}));
    QCOMPARE(driver().errors, QStringList());
}

void TestAccessibility::directoryListNamesItsCurrentEntry()
{
    driver().form().activateWindow();
    // Focus moves between controls only while the window is active.
    QTRY_VERIFY(driver().form().isActiveWindow());
    // The focus has to start elsewhere: setting it on a list that already has it would send no
    // event.
    driver().child("go")->setFocus();
    sentEvents.clear();

    driver().child("dir")->setFocus();

    const int current = driver().child<QListView>("dir")->currentIndex().row();
    QVERIFY(current >= 0);
    // The event must name the row and not just the list, so the child number is compared with the
    // current row.
    const auto itemFocus = [&] {
        for (const SentEvent &event : std::as_const(sentEvents)) {
            if (event.type == QAccessible::Focus && event.objectName == "dir" && event.child == current)
                return true;
        }
        return false;
    };
    QTRY_VERIFY(itemFocus());

    // The file list is entered as a whole: it says that it takes several.
    auto *files = driver().child<QListView>("files");
    // Gives the file list a current row without selecting it. Without a current row there would be
    // no item to name, and the check below would prove nothing.
    files->selectionModel()->setCurrentIndex(files->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    sentEvents.clear();
    files->setFocus();
    // That an event stays away cannot be polled for, so late ones get a moment to arrive.
    QTest::qWait(50);
    for (const SentEvent &event : std::as_const(sentEvents))
        QVERIFY(!(event.type == QAccessible::Focus && event.objectName == "files" && event.child >= 0));
}

// A screen reader holds the entry that had the focus while the next folder
// is read, and asks it for its parent when the focus comes to the new
// entry: it stays an item of the list, standing for no row, until the items
// that follow it are retired in turn.
void TestAccessibility::focusedEntryOutlivesItsFolder()
{
    driver().form().activateWindow();
    QTRY_VERIFY(driver().form().isActiveWindow());
    auto *view = driver().child<QListView>("dir");
    view->setFocus();
    view->setCurrentIndex(view->model()->index(dirRow("Projekt"), 0));
    QAccessibleInterface *dir = control("dir");
    QAccessibleInterface *before = dir->focusChild();
    QVERIFY(before);
    QCOMPARE(before->text(QAccessible::Name), "Projekt");
    QCOMPARE(before->text(QAccessible::Description), "Unterordner");
    const QAccessible::Id id = QAccessible::uniqueId(before);

    QTest::keyClick(view, Qt::Key_Right);
    driver().settle();
    QVERIFY(WorkingDirectory().endsWith("/Projekt"));

    QAccessibleInterface *left = QAccessible::accessibleInterface(id);
    QVERIFY(left);
    QVERIFY(left->isValid());
    QCOMPARE(left->parent(), dir);
    QCOMPARE(dir->indexOfChild(left), -1);
    QCOMPARE(left->text(QAccessible::Name), QString());
    QVERIFY(!left->state().focused);
    QVERIFY(left->actionInterface()->actionNames().isEmpty());
    // The focus is on an item of its own, that the screen reader hears of.
    QAccessibleInterface *now = dir->focusChild();
    QVERIFY(now);
    QVERIFY(now != left);
    QCOMPARE(now->text(QAccessible::Name), "Projekt");
    QCOMPARE(now->text(QAccessible::Description), "geöffneter Ordner");
    QCOMPARE(dir->indexOfChild(now), dirRow("Projekt"));

    QTest::keyClick(view, Qt::Key_Backspace);
    driver().settle();
    QVERIFY(!WorkingDirectory().endsWith("/Projekt"));
    QVERIFY(!QAccessible::accessibleInterface(id));
    QVERIFY(QAccessible::accessibleInterface(QAccessible::uniqueId(now)));
}

void TestAccessibility::announcements_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("announced");

    QTest::newRow("a folder entered") << "enter" << QStringList{"Ordner „Projekt“ geöffnet: 3 Dateien"};
    QTest::newRow("an empty folder entered")
            << "enter empty" << QStringList{"Ordner „leer“ geöffnet: keine Dateien"};
    // index.html is never chosen.
    QTest::newRow("alles markieren") << "all" << QStringList{"2 Dateien ausgewählt"};
    QTest::newRow("chosen by click") << "click" << QStringList{"1 Datei ausgewählt", "2 Dateien ausgewählt"};
    // "%1" stands for the scratch home directory, which exists only once the row runs;
    // announcements() fills it in.
    QTest::newRow("Go!") << "go" << QStringList{"index.html geschrieben: 2 Dateien in %1"};
}

void TestAccessibility::announcements()
{
    QFETCH(QString, step);
    QFETCH(QStringList, announced);

    if (step == "enter") {
        driver().doubleClickRow("dir", dirRow("Projekt"));
    } else if (step == "enter empty") {
        MakeDirectory("leer");
        driver().form().RefreshFileList();
        driver().settle();
        sentEvents.clear();
        driver().doubleClickRow("dir", dirRow("leer"));
    } else if (step == "all") {
        driver().click("Button1");
    } else if (step == "click") {
        driver().clickRow("files", 0);
        driver().clickRow("files", 1, Qt::ControlModifier);
    } else if (step == "go") {
        driver().clickRow("files", 0);
        driver().clickRow("files", 1, Qt::ControlModifier);
        sentEvents.clear();
        driver().click("go");
        QCOMPARE(driver().opened.size(), 1);
        announced[0] = announced[0].arg(QString::fromLocal8Bit(home().path()));
    }
    QCOMPARE(Announced(), announced);
    // Each message is named before it is shown: a screen reader that keeps
    // what it was told of an object learns the new message first.
    for (qsizetype i = 0; i < sentEvents.size(); ++i) {
        const SentEvent &event = sentEvents.at(i);
        if (event.type != QAccessible::ObjectShow || event.objectName != "announcer")
            continue;
        QVERIFY(i > 0);
        QCOMPARE(sentEvents.at(i - 1).type, QAccessible::NameChanged);
        QCOMPARE(sentEvents.at(i - 1).objectName, QStringLiteral("announcer"));
        QCOMPARE(sentEvents.at(i - 1).name, event.name);
    }

    // "Ausgewählte Dateien" says its count, and says that it changed.
    const int chosen = int(driver().shown("auswahl").size());
    const QString count = chosen == 0 ? "keine Dateien"
            : chosen == 1             ? "1 Datei"
                                      : QString("%1 Dateien").arg(chosen);
    QCOMPARE(control("auswahl")->text(QAccessible::Name), "Ausgewählte Dateien: " + count);
    if (step == "all" || step == "click") {
        QVERIFY(std::any_of(sentEvents.cbegin(), sentEvents.cend(), [&](const SentEvent &event) {
            return event.type == QAccessible::NameChanged && event.objectName == "auswahl"
                    && event.name == "Ausgewählte Dateien: " + count;
        }));
    }
}

void TestAccessibility::nothingAnnouncedWhereNothingChanged()
{
    // The same folder read again, as on every return to the window, and a
    // click that leaves as many files chosen, are no news; "alles
    // markieren" answers every time it is pressed.
    driver().form().RefreshFileList();
    driver().settle();
    driver().clickRow("files", 0);
    driver().clickRow("files", 1);
    driver().click("Button1");
    driver().click("Button1");

    QCOMPARE(Announced(), QStringList({"1 Datei ausgewählt", "2 Dateien ausgewählt", "2 Dateien ausgewählt"}));
}

void TestAccessibility::lineEditsReadWhole_data()
{
    QTest::addColumn<QString>("text");

    // Positions count characters, not bytes: this word has 17 characters but 18 bytes in UTF-8, so
    // a mix-up would show in the end position.
    QTest::newRow("umlaut") << "Seitenüberschrift";
    QTest::newRow("words") << "Meine Seite für Fotos";
    QTest::newRow("empty") << "";
}

void TestAccessibility::lineEditsReadWhole()
{
    QFETCH(QString, text);
    auto *headline = driver().child<QLineEdit>("headline");
    headline->setText(text);
    QAccessibleTextInterface *read = control("headline")->textInterface();
    QVERIFY(read);
    const int length = int(text.size());

    // A call that leaves these untouched is noticed, since -1 is no valid result.
    int start = -1;
    int end = -1;
    // One run of attributes over the whole text: a screen reader that puts
    // the runs together reads every character.
    read->attributes(length / 2, &start, &end);
    // The run is asked for from the middle, yet it must reach both ends: 0 to 17 for the first
    // row, and 0 to 0 for the empty one.
    QCOMPARE(start, 0);
    QCOMPARE(end, length);
    QCOMPARE(read->text(0, read->characterCount()), text);

    // Asked for the word and the sentence at the end, where the cursor
    // stands after typing, it answers with the last of them.
    const QString lastWord = text.section(' ', -1);
    // This offset lies one past the last character, so no character stands there.
    QCOMPARE(read->textAtOffset(length, QAccessible::WordBoundary, &start, &end), lastWord);
    QCOMPARE(end, length);
    QCOMPARE(read->textAtOffset(length, QAccessible::SentenceBoundary, &start, &end), text);
    QCOMPARE(start, 0);
    // Now on the last character itself, with the same answer. For the empty text the offset is -1,
    // and the result must still be empty.
    QCOMPARE(read->textAtOffset(length - 1, QAccessible::WordBoundary, &start, &end), lastWord);

    // A screen reader edits through the line edit, and its limit holds.
    QAccessibleEditableTextInterface *edit = control("headline")->editableTextInterface();
    QVERIFY(edit);
    edit->insertText(0, "Neu: ");
    QCOMPARE(headline->text(), "Neu: " + text);
    // Too long for the line edit's limit. The insertion must be refused as a whole: the text stays
    // as it was and is not filled up to the limit.
    edit->insertText(0, QString(100'001, QLatin1Char('x')));
    QCOMPARE(headline->text(), "Neu: " + text);
}

// The program plays two parts. Started by the test runner it is outside the session, so it only
// starts the session and passes on the result as its exit code. Inside, it sets up display and bus
// and runs the tests.
int main(int argc, char **argv)
{
    if (InsideAccessibilitySession(argc, argv)) {
        // Stands before the QApplication for two reasons: the application connects to its display
        // while it is constructed, and, as locals are destroyed in reverse order, the display
        // outlives it.
        VirtualDisplay display;
        if (!UseAccessibilityBus(display)) {
            std::fprintf(stderr, "no X display or accessibility bus\n");
            return 1;
        }
        QApplication application(argc, argv);
        TestAccessibility test;
        return QTest::qExec(&test, argc, argv);
    }
    // This part opens no window, so the application object without a GUI is enough and no display
    // is needed yet.
    QCoreApplication application(argc, argv);
    return RunInsideAccessibilitySession(argc, argv);
}

#include "tst_accessibility.moc"
