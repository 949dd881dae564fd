// "Absatz" and the two forms of line breaks in the subline.

#include "linebreaks.h"
#include "paragraphbreak.h"

#include <QTest>

class TestParagraphBreak : public QObject
{
    Q_OBJECT

private slots:
    void insert_data();
    void insert();
    void twiceInARow();
    void lineBreakForms_data();
    void lineBreakForms();
};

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
    QTest::newRow("start of the second line")
            << "eins\r\nzwei" << qsizetype(6) << "eins\r\n<br />\r\nzwei" << qsizetype(14);
    QTest::newRow("inside a word") << "abcdefgh" << qsizetype(3) << "abc<br />\r\ndefgh"
                                   << qsizetype(11);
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

void TestParagraphBreak::twiceInARow()
{
    const TextWithCaret first = InsertParagraphBreak("Text", 4);
    const TextWithCaret second = InsertParagraphBreak(first.text, first.caret);
    QCOMPARE(second.text, "Text<br />\r\n<br />\r\n");
    QCOMPARE(second.caret, second.text.size());
}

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

QTEST_APPLESS_MAIN(TestParagraphBreak)
#include "tst_paragraphbreak.moc"
