// The file browser in the window: what the lists, the volume chooser, the
// chosen files and "Go!" do when the directory changes, is read again or
// cannot be shown. The browser's own rules are tested without a window in
// tests/browse/tst_filebrowser.cpp.

#include "formdriver.h"
#include "scratchdirectory.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <unistd.h>

class TestBrowsing : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void homeThatCannotBeEntered();
    void changeOfDirectory();
    void refreshOnActivation();
    void f5ReadsTheListAgain();
    void returnAfterChanges_data();
    void returnAfterChanges();
    void directoryThatCannotBeEntered();
    void directoryThatVanishesWhileShown();
    void volumes();
};

void TestBrowsing::init()
{
    start();
}

void TestBrowsing::cleanup()
{
    stop();
}

void TestBrowsing::homeThatCannotBeEntered()
{
    restartIn(home().path() + "/gone/deeper");

    QCOMPARE(driver().errors.size(), 1);
    QVERIFY2(driver().errors.first().contains("/gone/deeper"), qPrintable(driver().errors.first()));
    QCOMPARE(WorkingDirectory(), home().path()); // the nearest directory above
    QCOMPARE(shown("files"), QStringList({"a.txt", "B.txt", "index.html"}));
}

void TestBrowsing::changeOfDirectory()
{
    chooseAll();
    QVERIFY(driver().child<QPushButton>("go")->isEnabled());

    auto *dir = driver().child<QListView>("dir");
    driver().doubleClickRow("dir", dir->model()->rowCount() - 1);

    QCOMPARE(WorkingDirectory(), home().path() + "/docs");
    QCOMPARE(shown("files"), QStringList{"d1.txt"});
    QCOMPARE(shown("dir").last(), "docs");
    QCOMPARE(dir->currentIndex().row(), dir->model()->rowCount() - 1);
    // Names chosen in the home directory would be broken links here.
    QCOMPARE(shown("auswahl"), QStringList());
    QVERIFY(!driver().child<QPushButton>("go")->isEnabled());

    // Enter opens an entry while "Go!" cannot be pressed: up to the home.
    dir->setFocus();
    dir->setCurrentIndex(dir->model()->index(dir->model()->rowCount() - 2, 0));
    QTest::keyClick(dir, Qt::Key_Return);
    driver().settle();
    QCOMPARE(WorkingDirectory(), home().path());
    QVERIFY(driver().errors.isEmpty());
}

void TestBrowsing::refreshOnActivation()
{
    ::unlink("index.html");
    driver().clickRow("files", 0);
    driver().click("go");
    MakeFile("new.txt", 1);

    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    driver().settle();

    QCOMPARE(shown("files"),
             QStringList({"a.txt", "B.txt", "index.html", "new.txt"}));
    QVERIFY(!driver().child<QListView>("files")->selectionModel()->hasSelection());
    // The chosen files stay, so the page can be made again.
    QCOMPARE(shown("auswahl"), QStringList{"a.txt"});
    QVERIFY(driver().child<QPushButton>("go")->isEnabled());
    QCOMPARE(WorkingDirectory(), home().path());
}

// F5 does what a return to the window does.
void TestBrowsing::f5ReadsTheListAgain()
{
    driver().clickRow("files", 0);
    MakeFile("new.txt", 1);
    driver().child("headline")->setFocus();

    QTest::keyClick(driver().child("headline"), Qt::Key_F5);
    driver().settle();

    QCOMPARE(shown("files"), QStringList({"a.txt", "B.txt", "index.html", "new.txt"}));
    QVERIFY(!driver().child<QListView>("files")->selectionModel()->hasSelection());
    QCOMPARE(shown("auswahl"), QStringList{"a.txt"});
    QVERIFY(driver().child<QPushButton>("go")->isEnabled());
}

// The folder is watched: a return changes only the rows that changed, or
// none, and the window does what it does after any refresh.
void TestBrowsing::returnAfterChanges_data()
{
    QTest::addColumn<QString>("change"); // run in the home shown
    QTest::addColumn<QStringList>("files");

    const QStringList before{"a.txt", "B.txt", "index.html"};
    QTest::newRow("nothing") << ":" << before;
    QTest::newRow("a file added") << ": > c.txt" << QStringList{"a.txt", "B.txt", "c.txt", "index.html"};
    QTest::newRow("the chosen file deleted") << "rm B.txt" << QStringList{"a.txt", "index.html"};
    QTest::newRow("the chosen file replaced by a directory")
            << "rm B.txt; mkdir B.txt" << QStringList{"a.txt", "index.html"};
    QStringList many = before;
    for (int i = 1; i <= 20; ++i)
        many << QStringLiteral("z%1.txt").arg(i);
    QTest::newRow("twenty files added") << "for i in $(seq 20); do : > z$i.txt; done" << many;
}

void TestBrowsing::returnAfterChanges()
{
    QFETCH(QString, change);
    QFETCH(QStringList, files);
    driver().clickRow("files", 1);
    QCOMPARE(shown("auswahl"), QStringList{"B.txt"});
    QCOMPARE(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-ec"), change}), 0);

    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    driver().settle();

    QCOMPARE(shown("files"), files);
    QVERIFY(!driver().child<QListView>("files")->selectionModel()->hasSelection());
    // The chosen files stay, as after any refresh.
    QCOMPARE(shown("auswahl"), QStringList{"B.txt"});
    QVERIFY(driver().child<QPushButton>("go")->isEnabled());
    QCOMPARE(WorkingDirectory(), home().path());
    QVERIFY(driver().errors.isEmpty());
}

void TestBrowsing::directoryThatCannotBeEntered()
{
    MakeDirectory("short-lived");
    driver().form().RefreshFileList();
    driver().settle();
    QCOMPARE(::rmdir("short-lived"), 0);
    auto *dir = driver().child<QListView>("dir");
    const int row = int(shown("dir").indexOf("short-lived"));
    QVERIFY(row > 0);
    driver().doubleClickRow("dir", row);

    QCOMPARE(driver().errors.size(), 1);
    QVERIFY2(driver().errors.first().startsWith(QString::fromUtf8("Verzeichnis „") + home().path()
                                         + QString::fromUtf8("/short-lived“ kann nicht geöffnet werden: ")),
             qPrintable(driver().errors.first()));
    QVERIFY(driver().errors.first().endsWith('.'));
    QCOMPARE(WorkingDirectory(), home().path());
    QCOMPARE(shown("files"), QStringList({"a.txt", "B.txt", "index.html"}));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestBrowsing::directoryThatVanishesWhileShown()
{
    MakeDirectory("deep");
    MakeDirectory("deep/deeper");
    driver().form().RefreshFileList();
    driver().settle();
    auto *dir = driver().child<QListView>("dir");
    dir->setFocus();
    dir->setCurrentIndex(dir->model()->index(int(shown("dir").indexOf("deep")), 0));
    QTest::keyClick(dir, Qt::Key_Return);
    driver().settle();
    QCOMPARE(WorkingDirectory(), home().path() + "/deep");

    std::filesystem::remove_all(std::string(home().path() + "/deep"));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    driver().settle();

    QCOMPARE(driver().errors.size(), 1);
    QVERIFY(driver().errors.first().contains("/deep"));
    // Back where a directory is: the nearest one above.
    QCOMPARE(WorkingDirectory(), home().path());
    QCOMPARE(shown("dir").last(), "docs");
    QCOMPARE(shown("files"), QStringList({"a.txt", "B.txt", "index.html"}));
}

void TestBrowsing::volumes()
{
    MakeDirectory("stick");
    MakeFile("stick/photo.jpg", 1);
    driver().volumes = {"/", home().path() + "/stick"};
    driver().form().RefreshFileList();
    driver().settle();
    auto *chooser = driver().child<QComboBox>("DriveComboBox1");
    QCOMPARE(chooser->count(), 2);
    QCOMPARE(chooser->itemText(1), QString::fromUtf8(home().path() + "/stick"));
    QCOMPARE(chooser->currentIndex(), 0);

    chooser->setFocus();
    QTest::keyClick(chooser, Qt::Key_Down); // a person's choice of the second volume
    driver().settle();
    QCOMPARE(WorkingDirectory(), home().path() + "/stick");
    QCOMPARE(shown("files"), QStringList{"photo.jpg"});
    QCOMPARE(chooser->currentIndex(), 1);

    QTest::keyClick(chooser, Qt::Key_Up); // back to the directory last shown there
    driver().settle();
    QCOMPARE(WorkingDirectory(), home().path());
    QCOMPARE(chooser->currentIndex(), 0);

    // The directory last shown on a volume is gone: the nearest one above
    // it on that volume, as at start-up.
    MakeDirectory("stick/album");
    MakeDirectory("stick/album/2026");
    QTest::keyClick(chooser, Qt::Key_Down);
    driver().settle();
    driver().doubleClickRow("dir", int(shown("dir").indexOf("album")));
    driver().doubleClickRow("dir", int(shown("dir").indexOf("2026")));
    QCOMPARE(WorkingDirectory(), home().path() + "/stick/album/2026");
    QTest::keyClick(chooser, Qt::Key_Up);
    driver().settle();
    std::filesystem::remove_all("stick/album");
    QTest::keyClick(chooser, Qt::Key_Down);
    driver().settle();
    QCOMPARE(WorkingDirectory(), home().path() + "/stick");
    QCOMPARE(chooser->currentIndex(), 1);
    QCOMPARE(driver().errors.size(), 1);
    QVERIFY(driver().errors.first().contains("/stick/album/2026"));
    QTest::keyClick(chooser, Qt::Key_Up);
    driver().settle();

    // A volume that cannot be entered: an error, and the chooser shows
    // the volume of the directory still shown.
    QCOMPARE(std::filesystem::remove_all("stick") > 0, true);
    QTest::keyClick(chooser, Qt::Key_Down);
    driver().settle();
    QCOMPARE(driver().errors.size(), 2);
    QCOMPARE(WorkingDirectory(), home().path());
    QCOMPARE(chooser->currentIndex(), 0);
}

QTEST_MAIN(TestBrowsing)
#include "tst_browsing.moc"
