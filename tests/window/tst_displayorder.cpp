// The order people expect in the lists and so on the page: numbers in
// names by their value, as file managers sort.

#include "formdriver.h"
#include "scratchdirectory.h"

#include <QTest>

#include <memory>

namespace {

// In the order the lists show them.
const QStringList orderedNames{
        QString::fromUtf8("1 Anfang.txt"),
        QString::fromUtf8("2 Anfang.txt"),
        QString::fromUtf8("10 Anfang.txt"),
        QString::fromUtf8("ärger 2.txt"),
        QString::fromUtf8("Ärger 10.txt"),
        QString::fromUtf8("Arger 11.txt"),
        QString::fromUtf8("Bild 02.jpg"),
        QString::fromUtf8("Bild 2.jpg"),
        QString::fromUtf8("bild 2.jpg"),
        QString::fromUtf8("Bild 10.jpg"),
        QString::fromUtf8("Urlaub 2026 (1).jpg"),
        QString::fromUtf8("Urlaub 2026 (2).jpg"),
        QString::fromUtf8("Urlaub 2026 (10).jpg"),
        QString::fromUtf8("Urlaub 2026 (300).jpg"),
        QString::fromUtf8("v1.9.txt"),
        QString::fromUtf8("v1.10.txt"),
        QString::fromUtf8("v2.0.txt"),
};

} // namespace

// Makes files and folders with the names above, opens a window on them and compares the file list,
// the directory list and the links of the written page with the one expected order. The page is
// checked last, since it is made from the files chosen in the list.
class TestDisplayOrder : public QObject
{
    Q_OBJECT

private slots:
    void numbersByValueInListsAndPage();
};

void TestDisplayOrder::numbersByValueInListsAndPage()
{
    ScratchDirectory home;
    MakeDirectory("folders");
    // Made in reverse, so a list that kept the order of creation would fail. The folders need a
    // parent of their own, as a file and a folder cannot share a name.
    for (auto name = orderedNames.rbegin(); name != orderedNames.rend(); ++name) {
        MakeFile(name->toUtf8(), 1);
        MakeDirectory("folders/" + name->toUtf8());
    }
    FormDriver driver(home.path());

    QCOMPARE(driver.shown("files"), orderedNames);
    driver.doubleClickRow("dir", int(driver.shown("dir").indexOf("folders")));
    const QStringList directories = driver.shown("dir");
    // The directory list shows the open directory, then its subdirectories, so what follows
    // "folders" is its content.
    QCOMPARE(directories.mid(directories.indexOf("folders") + 1), orderedNames);

    // The page's rows follow the list.
    driver.doubleClickRow("dir", int(directories.indexOf("folders")) - 1);
    driver.click("Button1");
    driver.click("go");
    QCOMPARE(driver.errors, QStringList());
    const QByteArray page = ReadWholeFile("index.html");
    qsizetype at = 0;
    for (const QString &name : orderedNames) {
        // Spaces and parentheses stay as they are, while "ä" becomes "%C3%A4". A link that is
        // missing or comes too early gives -1, which is not above `at`.
        const qsizetype link = page.indexOf("<a href=\"" + name.toUtf8().toPercentEncoding(" ()") + "\">", at);
        QVERIFY2(link > at, qPrintable(name));
        at = link;
    }
}

QTEST_MAIN(TestDisplayOrder)
#include "tst_displayorder.moc"
