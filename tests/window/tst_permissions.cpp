// Permissions, met through the window by a user they apply to. Root passes
// every permission check, so when run as root the test runs itself again as
// the unprivileged user "nobody".

#include "formdriver.h"
#include "indexpage.h"
#include "otheruser.h"
#include "scratchdirectory.h"

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

class TestPermissions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pageCannotBeReplaced_data();
    void pageCannotBeReplaced();
    void directoryLosesItsPermission();

private:
    std::unique_ptr<ScratchDirectory> m_home;
};

void TestPermissions::init()
{
    QVERIFY(::geteuid() != 0);
    m_home = std::make_unique<ScratchDirectory>();
    MakeFile("a.txt", 10);
    MakeFile("b.txt", 10);
    MakeFileWith("index.html", "the good old page");
    MakeDirectory("private");
    MakeFile("private/secret.txt", 10);
}

void TestPermissions::cleanup()
{
    m_home.reset();
}

void TestPermissions::pageCannotBeReplaced_data()
{
    QTest::addColumn<QByteArray>("readOnly");
    QTest::addColumn<bool>("written");
    // The page is ours and may be written: it is rewritten in place.
    QTest::newRow("read-only directory") << QByteArray(".") << true;
    QTest::newRow("read-only page") << QByteArray("index.html") << false;
    QTest::newRow("read-only page in a read-only directory") << QByteArray("both") << false;
}

void TestPermissions::pageCannotBeReplaced()
{
    QFETCH(QByteArray, readOnly);
    QFETCH(bool, written);
    FormDriver driver(m_home->path());
    if (readOnly != ".")
        QCOMPARE(::chmod("index.html", 0444), 0);
    if (readOnly != "index.html")
        QCOMPARE(::chmod(".", 0555), 0);
    driver.click("Button1");
    driver.click("go");

    QCOMPARE(driver.shown("html").size(), IndexPageLineCount(2, false));
    QCOMPARE(std::distance(std::filesystem::directory_iterator("."), {}), 4); // nothing new
    if (written) {
        QCOMPARE(driver.errors, QStringList());
        QCOMPARE(driver.opened.size(), 1);
        QVERIFY(ReadWholeFile("index.html").contains("<a href=\"b.txt\">"));
        return;
    }
    QCOMPARE(driver.errors, QStringList{"Datei index.html kann nicht erstellt werden: Keine Berechtigung."});
    QVERIFY(driver.opened.isEmpty());
    QCOMPARE(ReadWholeFile("index.html"), "the good old page");
}

void TestPermissions::directoryLosesItsPermission()
{
    FormDriver driver(m_home->path());
    const int privateRow = int(driver.shown("dir").indexOf("private"));
    driver.doubleClickRow("dir", privateRow);
    QCOMPARE(WorkingDirectory(), m_home->path() + "/private");

    QCOMPARE(::chmod((m_home->path() + "/private").constData(), 0), 0);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    driver.settle();

    QCOMPARE(driver.errors.size(), 1);
    QVERIFY2(driver.errors.first().contains("/private"), qPrintable(driver.errors.first()));
    QCOMPARE(WorkingDirectory(), m_home->path()); // the nearest directory that can be shown
    QCOMPARE(driver.shown("files"), QStringList({"a.txt", "b.txt", "index.html"}));

    // Entering it again fails the same way and changes nothing.
    driver.doubleClickRow("dir", int(driver.shown("dir").indexOf("private")));
    QCOMPARE(driver.errors.size(), 2);
    QCOMPARE(WorkingDirectory(), m_home->path());

    // The program goes on working.
    driver.clickRow("files", 0);
    driver.click("go");
    QCOMPARE(driver.opened.size(), 1);
}

int main(int argc, char **argv)
{
    if (::geteuid() == 0)
        return RunThisProgramAs(nobody, argc, argv);
    QApplication application(argc, argv);
    TestPermissions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_permissions.moc"
