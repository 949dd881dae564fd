// What the directory list and the file lists show.

#include "directorylistmodel.h"
#include "filenamelistmodel.h"

#include <QAbstractItemModelTester>
#include <QTest>

// Fills each model with a small list and compares what it gives for display with the raw bytes it
// gives under its own roles.
class TestBrowseModels : public QObject
{
    Q_OBJECT

private slots:
    void directoryRows();
    void directoryRowsAtTheRoot();
    void fileNames();
};

void TestBrowseModels::directoryRows()
{
    DirectoryListModel model;
    // Attached before the model is filled, so that the change signals of setDirectory() are
    // checked as well; a broken model rule then fails the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The path gives three rows, "/", "home" and "anna", and the two subdirectories follow: 5
    // rows, with the directory itself at row 2.
    model.setDirectory("/home/anna", {"Bilder", "x\xFF"});

    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.currentRow(), 2);
    // The byte 0xFF is not valid UTF-8 and is shown as "ÿ", while PathRole must still give the
    // byte itself.
    const QStringList shown{"/", "home", "anna", "Bilder", QString::fromUtf8("xÿ")};
    const QList<QByteArray> paths{"/", "/home", "/home/anna", "/home/anna/Bilder", "/home/anna/x\xFF"};
    const QList<int> depths{0, 1, 2, 3, 3};
    const QList<bool> open{true, true, true, false, false};
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        QCOMPARE(index.data().toString(), shown.at(row));
        QCOMPARE(index.data(DirectoryListModel::PathRole).toByteArray(), paths.at(row));
        QCOMPARE(index.data(DirectoryListModel::DepthRole).toInt(), depths.at(row));
        QCOMPARE(index.data(DirectoryListModel::OpenRole).toBool(), open.at(row));
    }
}

void TestBrowseModels::directoryRowsAtTheRoot()
{
    DirectoryListModel model;
    model.setDirectory("/", {"etc", "home"});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.currentRow(), 0);
    // Joining the root and a name must not double the slash: "/home", not "//home".
    QCOMPARE(model.index(2).data(DirectoryListModel::PathRole).toByteArray(), "/home");
    QCOMPARE(model.index(2).data(DirectoryListModel::DepthRole).toInt(), 1);
}

void TestBrowseModels::fileNames()
{
    FileNameListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The literal is split after \xBC because the "c" of "cke" would otherwise be read as another
    // hex digit.
    const QList<QByteArray> names{"plain.txt", "l\xC3\xBC" "cke", "bad\xFF", "line\nfeed"};
    model.setNames(names);

    QCOMPARE(model.names(), names);
    QCOMPARE(model.rowCount(), 4);
    // A line feed is shown as a visible symbol, so the name stays on one line; NameRole keeps the
    // real byte.
    const QStringList shown{"plain.txt", QString::fromUtf8("lücke"), QString::fromUtf8("badÿ"),
                            QString::fromUtf8("line␊feed")};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(model.index(row).data().toString(), shown.at(row));
        QCOMPARE(model.index(row).data(FileNameListModel::NameRole).toByteArray(), names.at(row));
    }
}

QTEST_APPLESS_MAIN(TestBrowseModels)
#include "tst_browsemodels.moc"
