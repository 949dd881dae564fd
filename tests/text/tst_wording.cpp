// The phrases with a count: "Datei" or "Dateien" as the count asks, and
// German thousands separators.

#include "wording.h"

#include <QTest>

// Compares ready-made German phrases with the exact text expected. The wording functions are
// called while the table is filled, so the test body has only two strings to compare, and a crash
// in one of those functions would strike before the first row runs.
class TestWording : public QObject
{
    Q_OBJECT

private slots:
    void phrases_data();
    void phrases();
};

void TestWording::phrases_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("expected");

    // Zero is written as "keine" with the plural, one takes the singular, and from two on the
    // plural returns. The separator first appears at 1000, which is why 999 is tested beside it.
    QTest::newRow("no files") << FilesCounted(0) << "keine Dateien";
    QTest::newRow("one file") << FilesCounted(1) << "1 Datei";
    QTest::newRow("two files") << FilesCounted(2) << "2 Dateien";
    QTest::newRow("999 files") << FilesCounted(999) << "999 Dateien";
    QTest::newRow("1,000 files") << FilesCounted(1000) << "1.000 Dateien";
    QTest::newRow("a million files") << FilesCounted(1'000'000) << "1.000.000 Dateien";
    // Only the grouped number, without a noun; the value still fits a signed 32-bit int.
    QTest::newRow("count, large") << Counted(1'234'567'890) << "1.234.567.890";
    QTest::newRow("chosen list, empty") << ChosenListName("Ausgewählte Dateien", 0)
                                        << "Ausgewählte Dateien: keine Dateien";
    QTest::newRow("chosen list, one") << ChosenListName("Ausgewählte Dateien", 1)
                                      << "Ausgewählte Dateien: 1 Datei";
    QTest::newRow("chosen, none") << ChosenAnnouncement(0) << "keine Dateien ausgewählt";
    QTest::newRow("chosen, one") << ChosenAnnouncement(1) << "1 Datei ausgewählt";
    QTest::newRow("chosen, 12,345") << ChosenAnnouncement(12345) << "12.345 Dateien ausgewählt";
    QTest::newRow("folder opened, empty") << FolderOpenedAnnouncement("Fotos", 0)
                                          << "Ordner „Fotos“ geöffnet: keine Dateien";
    QTest::newRow("folder opened, one") << FolderOpenedAnnouncement("Fotos", 1)
                                        << "Ordner „Fotos“ geöffnet: 1 Datei";
    // A name holding "%1" stays as it is.
    QTest::newRow("folder opened, name with %1")
            << FolderOpenedAnnouncement("100%1 Prozent", 2000)
            << "Ordner „100%1 Prozent“ geöffnet: 2.000 Dateien";
    QTest::newRow("page written, one") << PageWrittenAnnouncement(1, "/home/anna")
                                       << "index.html geschrieben: 1 Datei in /home/anna";
    // "%2" in the directory looks like a place marker of QString::arg. It must come out as it went
    // in and not be filled or renumbered.
    QTest::newRow("page written, many") << PageWrittenAnnouncement(4321, "/srv/%2")
                                        << "index.html geschrieben: 4.321 Dateien in /srv/%2";
    // Both the part done and the total are grouped.
    QTest::newRow("sizes") << SizesLookedUpText(1500, 1'000'000) << "Dateigrößen: 1.500 von 1.000.000";
    QTest::newRow("entries read") << EntriesReadText(25000) << "Einträge: 25.000";
    // Zero stays the digit "0" here and does not become "keine", because it is a position within a
    // total.
    QTest::newRow("entries checked") << EntriesCheckedText(0, 1001) << "Einträge geprüft: 0 von 1.001";
}

void TestWording::phrases()
{
    QFETCH(QString, phrase);
    QFETCH(QString, expected);

    QCOMPARE(phrase, expected);
}

QTEST_APPLESS_MAIN(TestWording)
#include "tst_wording.moc"
