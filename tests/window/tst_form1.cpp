// The main window, driven as a person drives it: clicks and keys on the
// named controls, in a home directory made for each test.

#include "formdriver.h"
#include "scratchdirectory.h"
#include "version.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <unistd.h>

class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startState();
    void homeThatCannotBeEntered();
    void designLayout();
    void anchorsOnResize();
    void choosingWithMouseAndKeys();
    void selectAllLeavesOutThePage();
    void enterKey_data();
    void enterKey();
    void goWritesOpensAndShowsTheCode();
    void goFailure();
    void goInDirectoryWhosePathIsNotUtf8();
    void longPastedHeadline();
    void changeOfDirectory();
    void refreshOnActivation();
    void directoryThatCannotBeEntered();
    void directoryThatVanishesWhileShown();
    void volumes();
    void absatz_data();
    void absatz();
    void escapeKeepsTheWindow();
    void realErrorBox();

private:
    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return m_driver->template child<T>(name);
    }
    QStringList shown(const char *list) const { return m_driver->shown(list); }
    void chooseAll() { m_driver->click("Button1"); }

    std::unique_ptr<ScratchDirectory> m_home;
    std::unique_ptr<FormDriver> m_driver;
};

void TestForm1::init()
{
    m_home = std::make_unique<ScratchDirectory>();
    MakeFile("a.txt", 100);
    MakeFile("B.txt", 2048);
    MakeFileWith("index.html", "old page");
    MakeFile(".hidden", 1);
    MakeDirectory("docs");
    MakeFile("docs/d1.txt", 5000);
    MakeDirectory(".config");
    qputenv("HOME", m_home->path());
    m_driver = std::make_unique<FormDriver>();
}

void TestForm1::cleanup()
{
    m_driver.reset();
    m_home.reset();
}

void TestForm1::startState()
{
    QCOMPARE(m_driver->form().windowTitle(), "Pomadux " POMADUX_VERSION);
    auto *tabs = child<QTabWidget>("PageControl1");
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), "Dateiauswahl");
    QCOMPARE(tabs->tabText(1), "HTML-Code");
    QCOMPARE(tabs->currentIndex(), 0);

    QVERIFY(!child<QPushButton>("go")->isEnabled());
    QCOMPARE(child<QPushButton>("go")->text(), "Go!");
    QCOMPARE(child<QPushButton>("Button1")->text(), "alles markieren");
    QCOMPARE(child<QPushButton>("absatz")->text(), "Absatz");
    QCOMPARE(child<QLineEdit>("headline")->text(), QString::fromUtf8("Seitenüberschrift"));
    QVERIFY(child<QPlainTextEdit>("subline")->toPlainText().isEmpty());
    QCOMPARE(child<QGroupBox>("GroupBox3")->title(), "Dateiauswahl");
    QCOMPARE(child<QGroupBox>("GroupBox1")->title(), QString::fromUtf8("Ausgewählte Dateien"));
    QCOMPARE(child<QGroupBox>("GroupBox2")->title(), "Headline");
    QCOMPARE(child<QGroupBox>("GroupBox4")->title(), "Subline");

    // The home directory, its plain files and its subdirectories; nothing hidden.
    QCOMPARE(WorkingDirectory(), m_home->path());
    QCOMPARE(shown("files"), QStringList({"a.txt", "B.txt", "index.html"}));
    const QStringList directories = shown("dir");
    QCOMPARE(directories.last(), "docs");
    QCOMPARE(directories.at(directories.size() - 2), QFileInfo(m_home->path()).fileName());
    QCOMPARE(child<QComboBox>("DriveComboBox1")->currentText(), "/");
    QCOMPARE(child<QListView>("auswahl")->model()->rowCount(), 0);
    QCOMPARE(child<QListView>("html")->model()->rowCount(), 0);
    QVERIFY(m_driver->errors.isEmpty());
}

void TestForm1::homeThatCannotBeEntered()
{
    m_driver.reset();
    qputenv("HOME", m_home->path() + "/gone/deeper");
    m_driver = std::make_unique<FormDriver>();

    QCOMPARE(m_driver->errors.size(), 1);
    QVERIFY2(m_driver->errors.first().contains("/gone/deeper"), qPrintable(m_driver->errors.first()));
    QCOMPARE(WorkingDirectory(), m_home->path()); // the nearest directory above
    QCOMPARE(shown("files"), QStringList({"a.txt", "B.txt", "index.html"}));
}

void TestForm1::designLayout()
{
    // Every control of the design, by name, on its parent.
    const QList<std::pair<const char *, const char *>> parents{
            {"PageControl1", "Form1"},  {"GroupBox3", "TabSheet1"},  {"dir", "GroupBox3"},
            {"files", "GroupBox3"},     {"DriveComboBox1", "GroupBox3"}, {"Button1", "GroupBox3"},
            {"GroupBox1", "TabSheet1"}, {"auswahl", "GroupBox1"},   {"go", "TabSheet1"},
            {"GroupBox2", "TabSheet1"}, {"headline", "GroupBox2"},  {"GroupBox4", "TabSheet1"},
            {"subline", "GroupBox4"},   {"absatz", "GroupBox4"},    {"html", "TabSheet2"}};
    for (const auto &[name, parent] : parents)
        QCOMPARE(child(name)->parentWidget()->objectName(), QLatin1String(parent));

    // At the design size, every control exactly where it was designed.
    const QList<std::pair<const char *, QRect>> designed{
            {"PageControl1", {0, 0, 734, 500}}, {"GroupBox3", {0, 0, 281, 465}},
            {"dir", {8, 40, 263, 113}},         {"files", {8, 208, 265, 249}},
            {"DriveComboBox1", {8, 16, 265, 19}}, {"Button1", {8, 160, 265, 41}},
            {"GroupBox1", {288, 0, 201, 465}},  {"auswahl", {8, 16, 182, 441}},
            {"go", {507, 344, 201, 121}},       {"GroupBox2", {495, 0, 225, 49}},
            {"headline", {8, 16, 209, 21}},     {"GroupBox4", {495, 52, 225, 281}},
            {"subline", {2, 15, 221, 264}},     {"absatz", {148, 254, 75, 25}},
            {"html", {0, 0, 726, 472}}};
    QCOMPARE(m_driver->form().size(), QSize(734, 500));
    child<QTabWidget>("PageControl1")->setCurrentIndex(1); // lays out the second page
    QCoreApplication::processEvents();
    for (const auto &[name, geometry] : designed)
        QCOMPARE(std::pair(name, child(name)->geometry()), std::pair(name, geometry));
    QCOMPARE(child("go")->font().pointSize(), 14);
    QVERIFY(child("go")->font().bold());
}

void TestForm1::anchorsOnResize()
{
    const auto geometry = [this](const char *name) { return child(name)->geometry(); };
    const QRect go = geometry("go"), headlineGroup = geometry("GroupBox2"),
                sublineGroup = geometry("GroupBox4"), chosen = geometry("auswahl"),
                fileList = geometry("files"), dir = geometry("dir"),
                subline = geometry("subline");

    m_driver->form().resize(934, 600);
    QCoreApplication::processEvents();

    QCOMPARE(geometry("go"), go.translated(200, 100));                // keeps to the corner
    QCOMPARE(geometry("GroupBox2"), headlineGroup.adjusted(0, 0, 200, 0)); // wider
    QCOMPARE(geometry("GroupBox4"), sublineGroup.adjusted(0, 0, 200, 100));
    QCOMPARE(geometry("auswahl"), chosen.adjusted(0, 0, 0, 100));     // its width stays
    QCOMPARE(geometry("files"), fileList.adjusted(0, 0, 0, 100));
    QCOMPARE(geometry("dir"), dir);
    QCOMPARE(geometry("subline"), subline.adjusted(0, 0, 200, 100));   // fills its group
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QCOMPARE(geometry("html"), QRect(0, 0, 726 + 200, 472 + 100)); // fills its page
    QCOMPARE(child("TabSheet2")->width(), child("TabSheet1")->width());
}

void TestForm1::choosingWithMouseAndKeys()
{
    auto *go = child<QPushButton>("go");

    m_driver->clickRow("files", 1);
    QCOMPARE(shown("auswahl"), QStringList{"B.txt"});
    QVERIFY(go->isEnabled());

    m_driver->clickRow("files", 0, Qt::ControlModifier);
    QCOMPARE(shown("auswahl"), QStringList({"a.txt", "B.txt"})); // list order, not click order

    m_driver->clickRow("files", 2, Qt::ShiftModifier); // the page itself is never chosen
    QCOMPARE(shown("auswahl"), QStringList({"a.txt", "B.txt"}));

    m_driver->clickRow("files", 2); // only the page selected: nothing to link
    QCOMPARE(shown("auswahl"), QStringList());
    QVERIFY(!go->isEnabled());

    auto *fileList = child<QListView>("files");
    fileList->setFocus();
    QTest::keyClick(fileList, Qt::Key_Up); // the keyboard chooses too
    QCOMPARE(shown("auswahl"), QStringList{"B.txt"});
    QVERIFY(go->isEnabled());
}

void TestForm1::selectAllLeavesOutThePage()
{
    MakeFile("Index.html", 1);
    m_driver->form().RefreshFileList();
    chooseAll();
    QCOMPARE(child<QListView>("files")->selectionModel()->selectedRows().size(), 4);
    QCOMPARE(shown("auswahl"),
             QStringList({"a.txt", "B.txt", "Index.html"}));
    QVERIFY(child<QPushButton>("go")->isEnabled());
}

void TestForm1::enterKey_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("filesChosen");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("pagesMade");

    const int enter = Qt::Key_Return;
    QTest::newRow("headline, nothing chosen") << "headline" << false << enter << 0 << 0 << 0;
    QTest::newRow("headline") << "headline" << true << enter << 0 << 0 << 1;
    QTest::newRow("headline, keypad Enter")
            << "headline" << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0 << 1;
    QTest::newRow("headline, Shift+Enter") << "headline" << true << enter << int(Qt::ShiftModifier) << 0 << 0;
    QTest::newRow("headline, Ctrl+Enter") << "headline" << true << enter << int(Qt::ControlModifier) << 0 << 0;
    QTest::newRow("file list") << "files" << true << enter << 0 << 0 << 1;
    QTest::newRow("chosen-file list") << "auswahl" << true << enter << 0 << 0 << 1;
    QTest::newRow("volume chooser") << "DriveComboBox1" << true << enter << 0 << 0 << 1;
    QTest::newRow("directory list while Go! can be pressed") << "dir" << true << enter << 0 << 0 << 1;
    QTest::newRow("subline takes a new line") << "subline" << true << enter << 0 << 0 << 0;
    QTest::newRow("a focused button takes Enter") << "absatz" << true << enter << 0 << 0 << 0;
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
    child<QTabWidget>("PageControl1")->setCurrentIndex(tab);
    QWidget *target = child(qPrintable(focus));
    target->setFocus();
    const QByteArray directory = WorkingDirectory();

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(m_driver->opened.size(), pagesMade);
    QCOMPARE(std::filesystem::exists("index.html") && ReadWholeFile("index.html") != "old page",
             pagesMade > 0);
    QCOMPARE(WorkingDirectory(), directory);
    if (focus == "subline")
        QCOMPARE(child<QPlainTextEdit>("subline")->toPlainText(), "\n");
    if (focus == "absatz")
        QCOMPARE(child<QPlainTextEdit>("subline")->toPlainText(), "<br />\n");
}

void TestForm1::goWritesOpensAndShowsTheCode()
{
    auto *headline = child<QLineEdit>("headline");
    headline->selectAll();
    Type(headline, QString::fromUtf8("Fotos & Grüße €"));
    auto *subline = child<QPlainTextEdit>("subline");
    QTest::keyClicks(subline, "erste Zeile");
    m_driver->click("absatz");
    QTest::keyClicks(subline, "zweite");
    m_driver->clickRow("files", 0);
    m_driver->clickRow("files", 1, Qt::ControlModifier);

    m_driver->click("go");

    QVERIFY(m_driver->errors.isEmpty());
    QCOMPARE(m_driver->opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromUtf8(m_home->path()) + "/index.html")});
    QVERIFY(m_driver->busyWhileOpening);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(child<QTabWidget>("PageControl1")->currentIndex(), 0); // the tab stays

    const QByteArray page = ReadWholeFile("index.html");
    QVERIFY(page.contains(">Fotos & Gr\xFC\xDF" "e &#8364;</font></p>\r\n"));
    QVERIFY(page.contains(">erste Zeile<br />\r\nzweite</font></p>\r\n"));
    QVERIFY(page.contains(R"(<a href="a.txt">)"));
    QVERIFY(page.contains("(2<font")); // B.txt, 2048 bytes

    // One row per page line: the two-line subline is one row.
    const QStringList code = shown("html");
    QCOMPARE(code.size(), 25 + 2 * 4);
    QString rows = code.join("\r\n") + "\r\n";
    rows.replace(QString::fromUtf8("␍␊"), "\r\n");
    QCOMPARE(rows, QString::fromLatin1(page));
    QCOMPARE(code.at(11), QString::fromUtf8(
            R"(    <p><font face="Arial, Helvetica, sans-serif">erste Zeile<br />␍␊zweite</font></p>)"));
    QCOMPARE(code.at(9), QString::fromUtf8(
            R"(    <p><font size="6" face="Arial, Helvetica, sans-serif">Fotos & Grüße &#8364;</font></p>)"));
}

void TestForm1::goFailure()
{
    ::unlink("index.html");
    MakeDirectory("index.html");
    m_driver->form().RefreshFileList();
    chooseAll();

    m_driver->click("go");

    QCOMPARE(m_driver->errors, QStringList{"Datei index.html kann nicht erstellt werden."});
    QVERIFY(m_driver->opened.isEmpty());
    QCOMPARE(child<QListView>("html")->model()->rowCount(), 23 + 2 * 4); // the new page
    QVERIFY(std::filesystem::is_directory("index.html"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestForm1::goInDirectoryWhosePathIsNotUtf8()
{
    const QByteArray raw = m_home->path() + "/raw \xFF\xFE";
    MakeDirectory(raw);
    MakeFile(raw + "/x.txt", 3000);
    m_driver.reset();
    qputenv("HOME", raw);
    m_driver = std::make_unique<FormDriver>();
    QCOMPARE(WorkingDirectory(), raw);

    chooseAll();
    m_driver->click("go");

    QCOMPARE(m_driver->errors, QStringList());
    QCOMPARE(EntriesOfWorkingDirectory(), QStringList({"index.html", "x.txt"})); // nothing else
    PageLines expected;
    BuildIndexPage(QString::fromUtf8("Seitenüberschrift"), "", {"x.txt"}, expected);
    QCOMPARE(ReadWholeFile("index.html"), expected.fileBytes());
    QCOMPARE(m_driver->opened.size(), 1);
    QCOMPARE(QByteArray::fromPercentEncoding(m_driver->opened.first().path(QUrl::FullyEncoded).toLatin1()),
             raw + "/index.html");
}

void TestForm1::longPastedHeadline()
{
    const QString text = QString(QStringLiteral("Lange Überschrift ")).repeated(6000).left(100'000);
    QGuiApplication::clipboard()->setText(text);
    auto *headline = child<QLineEdit>("headline");
    headline->setFocus();
    headline->selectAll();
    QTest::keyClick(headline, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(headline->text().size(), 100'000);

    chooseAll();
    m_driver->click("go");

    QVERIFY(ReadWholeFile("index.html").contains(">" + text.toLatin1() + "</font></p>\r\n"));
}

void TestForm1::changeOfDirectory()
{
    chooseAll();
    QVERIFY(child<QPushButton>("go")->isEnabled());

    auto *dir = child<QListView>("dir");
    m_driver->doubleClickRow("dir", dir->model()->rowCount() - 1);

    QCOMPARE(WorkingDirectory(), m_home->path() + "/docs");
    QCOMPARE(shown("files"), QStringList{"d1.txt"});
    QCOMPARE(shown("dir").last(), "docs");
    QCOMPARE(dir->currentIndex().row(), dir->model()->rowCount() - 1);
    // Names chosen in the home directory would be broken links here.
    QCOMPARE(shown("auswahl"), QStringList());
    QVERIFY(!child<QPushButton>("go")->isEnabled());

    // Enter opens an entry while "Go!" cannot be pressed: up to the home.
    dir->setFocus();
    dir->setCurrentIndex(dir->model()->index(dir->model()->rowCount() - 2, 0));
    QTest::keyClick(dir, Qt::Key_Return);
    QCOMPARE(WorkingDirectory(), m_home->path());
    QVERIFY(m_driver->errors.isEmpty());
}

void TestForm1::refreshOnActivation()
{
    ::unlink("index.html");
    m_driver->clickRow("files", 0);
    m_driver->click("go");
    MakeFile("new.txt", 1);

    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);

    QCOMPARE(shown("files"),
             QStringList({"a.txt", "B.txt", "index.html", "new.txt"}));
    QVERIFY(!child<QListView>("files")->selectionModel()->hasSelection());
    // The chosen files stay, so the page can be made again.
    QCOMPARE(shown("auswahl"), QStringList{"a.txt"});
    QVERIFY(child<QPushButton>("go")->isEnabled());
    QCOMPARE(WorkingDirectory(), m_home->path());
}

void TestForm1::directoryThatCannotBeEntered()
{
    MakeDirectory("short-lived");
    m_driver->form().RefreshFileList();
    QCOMPARE(::rmdir("short-lived"), 0);
    auto *dir = child<QListView>("dir");
    const int row = int(shown("dir").indexOf("short-lived"));
    QVERIFY(row > 0);
    m_driver->doubleClickRow("dir", row);

    QCOMPARE(m_driver->errors.size(), 1);
    QVERIFY2(m_driver->errors.first().startsWith(QString::fromUtf8("Verzeichnis „") + m_home->path()
                                         + QString::fromUtf8("/short-lived“ kann nicht geöffnet werden: ")),
             qPrintable(m_driver->errors.first()));
    QVERIFY(m_driver->errors.first().endsWith('.'));
    QCOMPARE(WorkingDirectory(), m_home->path());
    QCOMPARE(shown("files"), QStringList({"a.txt", "B.txt", "index.html"}));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestForm1::directoryThatVanishesWhileShown()
{
    MakeDirectory("deep");
    MakeDirectory("deep/deeper");
    m_driver->form().RefreshFileList();
    auto *dir = child<QListView>("dir");
    dir->setFocus();
    dir->setCurrentIndex(dir->model()->index(int(shown("dir").indexOf("deep")), 0));
    QTest::keyClick(dir, Qt::Key_Return);
    QCOMPARE(WorkingDirectory(), m_home->path() + "/deep");

    std::filesystem::remove_all(std::string(m_home->path() + "/deep"));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);

    QCOMPARE(m_driver->errors.size(), 1);
    QVERIFY(m_driver->errors.first().contains("/deep"));
    // Back where a directory is: the nearest one above.
    QCOMPARE(WorkingDirectory(), m_home->path());
    QCOMPARE(shown("dir").last(), "docs");
    QCOMPARE(shown("files"), QStringList({"a.txt", "B.txt", "index.html"}));
}

void TestForm1::volumes()
{
    MakeDirectory("stick");
    MakeFile("stick/photo.jpg", 1);
    m_driver->volumes = {"/", m_home->path() + "/stick"};
    m_driver->form().RefreshFileList();
    auto *chooser = child<QComboBox>("DriveComboBox1");
    QCOMPARE(chooser->count(), 2);
    QCOMPARE(chooser->itemText(1), QString::fromUtf8(m_home->path() + "/stick"));
    QCOMPARE(chooser->currentIndex(), 0);

    chooser->setFocus();
    QTest::keyClick(chooser, Qt::Key_Down); // a person's choice of the second volume
    QCOMPARE(WorkingDirectory(), m_home->path() + "/stick");
    QCOMPARE(shown("files"), QStringList{"photo.jpg"});
    QCOMPARE(chooser->currentIndex(), 1);

    QTest::keyClick(chooser, Qt::Key_Up); // back to the directory last shown there
    QCOMPARE(WorkingDirectory(), m_home->path());
    QCOMPARE(chooser->currentIndex(), 0);

    // The directory last shown on a volume is gone: the nearest one above
    // it on that volume, as at start-up.
    MakeDirectory("stick/album");
    MakeDirectory("stick/album/2026");
    QTest::keyClick(chooser, Qt::Key_Down);
    m_driver->doubleClickRow("dir", int(shown("dir").indexOf("album")));
    m_driver->doubleClickRow("dir", int(shown("dir").indexOf("2026")));
    QCOMPARE(WorkingDirectory(), m_home->path() + "/stick/album/2026");
    QTest::keyClick(chooser, Qt::Key_Up);
    std::filesystem::remove_all("stick/album");
    QTest::keyClick(chooser, Qt::Key_Down);
    QCOMPARE(WorkingDirectory(), m_home->path() + "/stick");
    QCOMPARE(chooser->currentIndex(), 1);
    QCOMPARE(m_driver->errors.size(), 1);
    QVERIFY(m_driver->errors.first().contains("/stick/album/2026"));
    QTest::keyClick(chooser, Qt::Key_Up);

    // A volume that cannot be entered: an error, and the chooser shows
    // the volume of the directory still shown.
    QCOMPARE(std::filesystem::remove_all("stick") > 0, true);
    QTest::keyClick(chooser, Qt::Key_Down);
    QCOMPARE(m_driver->errors.size(), 2);
    QCOMPARE(WorkingDirectory(), m_home->path());
    QCOMPARE(chooser->currentIndex(), 0);
}

void TestForm1::absatz_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caret");

    QTest::newRow("empty") << "" << 0 << 0 << "<br />\n" << 7;
    QTest::newRow("end of one line") << "Hallo" << 5 << 5 << "Hallo<br />\n" << 12;
    QTest::newRow("start") << "Hallo" << 0 << 0 << "<br />\nHallo" << 7;
    QTest::newRow("start of the second line") << "eins\nzwei" << 5 << 5
                                              << "eins\n<br />\nzwei" << 12;
    QTest::newRow("a selection stays, unselected") << "abcdefgh" << 3 << 7 << "abc<br />\ndefgh" << 10;
    QTest::newRow("selected backwards") << "abcdefgh" << 7 << 3 << "abc<br />\ndefgh" << 10;
}

void TestForm1::absatz()
{
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionEnd);
    QFETCH(QString, result);
    QFETCH(int, caret);

    auto *subline = child<QPlainTextEdit>("subline");
    subline->setPlainText(text);
    QTextCursor cursor = subline->textCursor();
    cursor.setPosition(selectionStart);
    cursor.setPosition(selectionEnd, QTextCursor::KeepAnchor);
    subline->setTextCursor(cursor);

    m_driver->click("absatz");

    QCOMPARE(subline->toPlainText(), result);
    QCOMPARE(subline->textCursor().position(), caret);
    QVERIFY(!subline->textCursor().hasSelection());
    QCOMPARE(QApplication::focusWidget(), subline);

    QTest::keyClicks(subline, "x"); // typing goes on where the caret stands
    QCOMPARE(subline->toPlainText(), QString(result).insert(caret, 'x'));
    subline->undo(); // the break itself can be undone too
    subline->undo();
    QCOMPARE(subline->toPlainText(), text);
}

void TestForm1::escapeKeepsTheWindow()
{
    child("headline")->setFocus();
    QTest::keyClick(child("headline"), Qt::Key_Escape);
    QVERIFY(m_driver->form().isVisible());
}

void TestForm1::realErrorBox()
{
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    Desktop::ShowErrorBox(&m_driver->form(), WithFullStop("Stream-Write-Fehler"));

    QCOMPARE(title, "Pomadux");
    QCOMPARE(text, "Stream-Write-Fehler.");
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(WithFullStop("Schon zu Ende."), "Schon zu Ende.");
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
