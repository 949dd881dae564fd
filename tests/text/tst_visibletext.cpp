// How names show characters that would act instead of showing.

#include "visibletext.h"

#include <QTest>

class TestVisibleText : public QObject
{
    Q_OBJECT

private slots:
    void visibleText_data();
    void visibleText();
};

void TestVisibleText::visibleText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain text stays") << QString::fromUtf8("Grüße € 日本 😀") << QString::fromUtf8("Grüße € 日本 😀");
    QTest::newRow("right-to-left letters stay") << QString::fromUtf8("שלום.txt") << QString::fromUtf8("שלום.txt");
    QTest::newRow("C0 controls and DEL") << QStringLiteral("a\tb\nc\rd\x7f")
                                         << QString::fromUtf8("a␉b␊c␍d␡");
    QTest::newRow("NUL") << QString(QChar(0)) << QString::fromUtf8("␀");
    QTest::newRow("C1 controls") << QString::fromUtf8("a\u0080b\u0085c\u009F")
                                 << "a<U+0080>b<U+0085>c<U+009F>";
    QTest::newRow("U+00A0 is no control") << QString::fromUtf8("a\u00A0b") << QString::fromUtf8("a\u00A0b");
    QTest::newRow("right-to-left override") << QString::fromUtf8("invoice_\u202Efdp.exe")
                                            << "invoice_<U+202E>fdp.exe";
    QTest::newRow("marks and embeddings")
            << QString::fromUtf8("\u061C\u200E\u200F\u202A\u202B\u202C\u202D")
            << "<U+061C><U+200E><U+200F><U+202A><U+202B><U+202C><U+202D>";
    QTest::newRow("isolates") << QString::fromUtf8("\u2066a\u2067b\u2068c\u2069")
                              << "<U+2066>a<U+2067>b<U+2068>c<U+2069>";
    QTest::newRow("neighbours of the formatting characters stay")
            << QString::fromUtf8("\u200D\u2065\u206A") << QString::fromUtf8("\u200D\u2065\u206A");
}

void TestVisibleText::visibleText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(VisibleText(text), shown);
}

QTEST_APPLESS_MAIN(TestVisibleText)
#include "tst_visibletext.moc"
