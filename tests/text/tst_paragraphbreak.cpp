// "Absatz" and the two forms of line breaks in the subline, and the text
// of its document in them.

#include "linebreaks.h"
#include "paragraphbreak.h"

#include <QTest>

// Each slot ending in _data supplies the rows for the slot of the same name, which Qt Test runs
// once per row. The columns are fetched by name and type, so both must agree in the two slots.
class TestParagraphBreak : public QObject
{
    Q_OBJECT

private slots:
    void insert_data();
    void insert();
    void twiceInARow();
    void lineBreakForms_data();
    void lineBreakForms();
    void inLfText_data();
    void inLfText();
    void fromDocument();
};

// The break is "<br />" with CR LF, eight characters, and the caret ends behind it: position 5 in
// "Hallo" gives 5 + 8 = 13.
void TestParagraphBreak::insert_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<QString>("result");
    QTest::addColumn<qsizetype>("caret");

    QTest::newRow("empty subline") << QString() << qsizetype(0) << "<br />\r\n" << qsizetype(8);
    QTest::newRow("end of a one-line text")
            << "Hallo" << qsizetype(5) << "Hallo<br />\r\n" << qsizetype(13);
    QTest::newRow("start of a text") << "Hallo" << qsizetype(0) << "<br />\r\nHallo" << qsizetype(8);
    // CR and LF count as one position each, so the second line starts at 4 + 2 = 6 and the caret
    // lands on 14.
    QTest::newRow("start of the second line")
            << "eins\r\nzwei" << qsizetype(6) << "eins\r\n<br />\r\nzwei" << qsizetype(14);
    QTest::newRow("inside a word") << "abcdefgh" << qsizetype(3) << "abc<br />\r\ndefgh"
                                   << qsizetype(11);
    // Positions outside the text are moved to its nearest end: 9 in "ab" becomes 2 and gives caret
    // 10, -1 becomes 0 and gives 8.
    QTest::newRow("beyond the end") << "ab" << qsizetype(9) << "ab<br />\r\n" << qsizetype(10);
    QTest::newRow("before the start") << "ab" << qsizetype(-1) << "<br />\r\nab" << qsizetype(8);
}

void TestParagraphBreak::insert()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, position);
    QFETCH(QString, result);
    QFETCH(qsizetype, caret);

    const TextWithCaret expected{result, caret};
    QCOMPARE(InsertParagraphBreak(text, position), expected);
}

// The caret returned by the first call has to be usable as the position of the second: 4 + 8 = 12,
// then 12 + 8 = 20, the length of the whole text.
void TestParagraphBreak::twiceInARow()
{
    const TextWithCaret first = InsertParagraphBreak("Text", 4);
    const TextWithCaret second = InsertParagraphBreak(first.text, first.caret);
    QCOMPARE(second.text, "Text<br />\r\n<br />\r\n");
    QCOMPARE(second.caret, second.text.size());
}

// Every break before a position adds one to it in the CR LF form. In "ab\ncd" position 2 lies
// before the break and stays 2, while 3 becomes 4; in "a\n\nb" two breaks turn 3 into 5.
void TestParagraphBreak::lineBreakForms_data()
{
    QTest::addColumn<QString>("lf");
    QTest::addColumn<QString>("crLf");
    QTest::addColumn<qsizetype>("lfPosition");
    QTest::addColumn<qsizetype>("crLfPosition");

    QTest::newRow("no break") << "abc" << "abc" << qsizetype(2) << qsizetype(2);
    QTest::newRow("before a break") << "ab\ncd" << "ab\r\ncd" << qsizetype(2) << qsizetype(2);
    QTest::newRow("after a break") << "ab\ncd" << "ab\r\ncd" << qsizetype(3) << qsizetype(4);
    QTest::newRow("after two breaks") << "a\n\nb" << "a\r\n\r\nb" << qsizetype(3) << qsizetype(5);
    QTest::newRow("end, after a break") << "a\n" << "a\r\n" << qsizetype(2) << qsizetype(3);
}

// Checks text and position in both directions with the same row, so a row must be reversible: no
// position may lie between a CR and its LF.
void TestParagraphBreak::lineBreakForms()
{
    QFETCH(QString, lf);
    QFETCH(QString, crLf);
    QFETCH(qsizetype, lfPosition);
    QFETCH(qsizetype, crLfPosition);

    QCOMPARE(WithCrLf(lf), crLf);
    QCOMPARE(WithLf(crLf), lf);
    QCOMPARE(CrLfPosition(lf, lfPosition), crLfPosition);
    QCOMPARE(LfPosition(crLf, crLfPosition), lfPosition);
}

// "Absatz" on the subline as it is edited: the same break, in the form
// with one line feed per line break, the caret counted in that form.
void TestParagraphBreak::inLfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<QString>("result");
    QTest::addColumn<qsizetype>("caretAfter");

    // The break is seven characters here, as its line end is a single LF.
    QTest::newRow("empty") << QString() << qsizetype(0) << "<br />\n" << qsizetype(7);
    QTest::newRow("end of one line") << "Hallo" << qsizetype(5) << "Hallo<br />\n" << qsizetype(12);
    QTest::newRow("start of the second line")
            << "eins\nzwei" << qsizetype(5) << "eins\n<br />\nzwei" << qsizetype(12);
    // The old line feed stays behind the new one, which leaves an empty line; the caret, 4 + 7 =
    // 11, stands on that line, before the old line feed.
    QTest::newRow("end of the first line")
            << "eins\nzwei" << qsizetype(4) << "eins<br />\n\nzwei" << qsizetype(11);
    QTest::newRow("after two breaks") << "a\n\nb" << qsizetype(3) << "a\n\n<br />\nb" << qsizetype(10);
    QTest::newRow("end, after a break") << "a\n" << qsizetype(2) << "a\n<br />\n" << qsizetype(9);
    // Caret 40 is taken as 3, the end of the text, and gives 3 + 7 = 10.
    QTest::newRow("beyond the end") << "a\nb" << qsizetype(40) << "a\nb<br />\n" << qsizetype(10);
}

void TestParagraphBreak::inLfText()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, caret);
    QFETCH(QString, result);
    QFETCH(qsizetype, caretAfter);

    const TextWithCaret expected{result, caretAfter};
    QCOMPARE(InsertParagraphBreakInLfText(text, caret), expected);
}

// The document keeps paragraph and line separators; the page gets CR LF.
void TestParagraphBreak::fromDocument()
{
    // Holds both kinds of separator and ends with one, so that the last break is seen to be kept
    // as well. Each becomes a single LF first, and WithCrLf() then makes the page's form from
    // that.
    const QString document = QStringLiteral("eins") + QChar::ParagraphSeparator + "zwei"
            + QChar::LineSeparator + "drei" + QChar::ParagraphSeparator;
    QCOMPARE(LfFromDocument(document), "eins\nzwei\ndrei\n");
    QCOMPARE(WithCrLf(LfFromDocument(document)), "eins\r\nzwei\r\ndrei\r\n");
    QCOMPARE(LfFromDocument("ohne Umbruch"), "ohne Umbruch");
}

// The functions tested only handle strings, so no application object is created. The .moc file has
// to be included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestParagraphBreak)
#include "tst_paragraphbreak.moc"
