// The file browser in the window: what the lists, the volume chooser, the
// chosen files and "Go!" do when the directory changes, is read again or
// cannot be shown. The browser's own rules are tested without a window in
// tests/browse/tst_filebrowser.cpp.

#include "formdriver.h"
#include "scratchdirectory.h"

#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>
#include <unistd.h>

class TestBrowsing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void homeThatCannotBeEntered();
    void changeOfDirectory();
    void refreshOnActivation();
    void f5ReadsTheListAgain();
    void directoryThatCannotBeEntered();
    void directoryThatVanishesWhileShown();
    void volumes();

private:
    QStringList shown(const char *list) const { return m_driver->shown(list); }
    void chooseAll() { m_driver->click("Button1"); }

    std::unique_ptr<ScratchDirectory> m_home;
    std::unique_ptr<FormDriver> m_driver;
};

void TestBrowsing::init()
{
    m_home = std::make_unique<ScratchDirectory>();
    MakeSampleHome();
    m_driver = std::make_unique<FormDriver>(m_home->path());
}

void TestBrowsing::cleanup()
{
    m_driver.reset();
    m_home.reset();
}

void TestBrowsing::homeThatCannotBeEntered()
{
    m_driver.reset();
    m_driver = std::make_unique<FormDriver>(m_home->path() + "/gone/deeper");

    QCOMPARE(m_driver->errors.size(), 1);
    QVERIFY2(m_driver->errors.first().contains("/gone/deeper"), qPrintable(m_driver->errors.first()));
    QCOMPARE(WorkingDirectory(), m_home->path()); // the nearest directory above
    QCOMPARE(shown("files"), QStringList({"a.txt", "B.txt", "index.html"}));
}

void TestBrowsing::changeOfDirectory()
{
    chooseAll();
    QVERIFY(m_driver->child<QPushButton>("go")->isEnabled());

    auto *dir = m_driver->child<QListView>("dir");
    m_driver->doubleClickRow("dir", dir->model()->rowCount() - 1);

    QCOMPARE(WorkingDirectory(), m_home->path() + "/docs");
    QCOMPARE(shown("files"), QStringList{"d1.txt"});
    QCOMPARE(shown("dir").last(), "docs");
    QCOMPARE(dir->currentIndex().row(), dir->model()->rowCount() - 1);
    // Names chosen in the home directory would be broken links here.
    QCOMPARE(shown("auswahl"), QStringList());
    QVERIFY(!m_driver->child<QPushButton>("go")->isEnabled());

    // Enter opens an entry while "Go!" cannot be pressed: up to the home.
    dir->setFocus();
    dir->setCurrentIndex(dir->model()->index(dir->model()->rowCount() - 2, 0));
    QTest::keyClick(dir, Qt::Key_Return);
    QCOMPARE(WorkingDirectory(), m_home->path());
    QVERIFY(m_driver->errors.isEmpty());
}

void TestBrowsing::refreshOnActivation()
{
    ::unlink("index.html");
    m_driver->clickRow("files", 0);
    m_driver->click("go");
    MakeFile("new.txt", 1);

    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);

    QCOMPARE(shown("files"),
             QStringList({"a.txt", "B.txt", "index.html", "new.txt"}));
    QVERIFY(!m_driver->child<QListView>("files")->selectionModel()->hasSelection());
    // The chosen files stay, so the page can be made again.
    QCOMPARE(shown("auswahl"), QStringList{"a.txt"});
    QVERIFY(m_driver->child<QPushButton>("go")->isEnabled());
    QCOMPARE(WorkingDirectory(), m_home->path());
}

// F5 does what a return to the window does.
void TestBrowsing::f5ReadsTheListAgain()
{
    m_driver->clickRow("files", 0);
    MakeFile("new.txt", 1);
    m_driver->child("headline")->setFocus();

    QTest::keyClick(m_driver->child("headline"), Qt::Key_F5);

    QCOMPARE(shown("files"), QStringList({"a.txt", "B.txt", "index.html", "new.txt"}));
    QVERIFY(!m_driver->child<QListView>("files")->selectionModel()->hasSelection());
    QCOMPARE(shown("auswahl"), QStringList{"a.txt"});
    QVERIFY(m_driver->child<QPushButton>("go")->isEnabled());
}

void TestBrowsing::directoryThatCannotBeEntered()
{
    MakeDirectory("short-lived");
    m_driver->form().RefreshFileList();
    QCOMPARE(::rmdir("short-lived"), 0);
    auto *dir = m_driver->child<QListView>("dir");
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

void TestBrowsing::directoryThatVanishesWhileShown()
{
    MakeDirectory("deep");
    MakeDirectory("deep/deeper");
    m_driver->form().RefreshFileList();
    auto *dir = m_driver->child<QListView>("dir");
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

void TestBrowsing::volumes()
{
    MakeDirectory("stick");
    MakeFile("stick/photo.jpg", 1);
    m_driver->volumes = {"/", m_home->path() + "/stick"};
    m_driver->form().RefreshFileList();
    auto *chooser = m_driver->child<QComboBox>("DriveComboBox1");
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

QTEST_MAIN(TestBrowsing)
#include "tst_browsing.moc"
