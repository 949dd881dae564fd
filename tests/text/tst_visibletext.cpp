// How names show characters that would act instead of showing, and bytes
// that are not UTF-8.

#include "namedecoding.h"
#include "visibletext.h"

#include <QTest>

// Checks how text and raw file names are made readable: VisibleText takes decoded text, ShownName
// takes the bytes of a name. Characters that would be invisible or would change the layout must
// come out as a sign such as <U+202E>, and C0 controls and DEL as their control pictures. The
// first two tables give input and exact result. The third gives pairs of different byte names and
// asks only that their shown forms differ, which guards the reason for the signs.
class TestVisibleText : public QObject
{
    Q_OBJECT

private slots:
    void visibleText_data();
    void visibleText();
    void shownName_data();
    void shownName();
    void lookAlikesReadApart_data();
    void lookAlikesReadApart();
};

void TestVisibleText::visibleText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain text stays") << QString::fromUtf8("Grüße € 日本 😀") << QString::fromUtf8("Grüße € 日本 😀");
    QTest::newRow("right-to-left letters stay") << QString::fromUtf8("שלום.txt") << QString::fromUtf8("שלום.txt");
    // The control pictures lie at U+2400 plus the code, so tab (0x09) becomes U+2409. DEL (0x7F)
    // does not follow that sum: its picture is U+2421.
    QTest::newRow("C0 controls and DEL") << QStringLiteral("a\tb\nc\rd\x7f")
                                         << QString::fromUtf8("a␉b␊c␍d␡");
    // Built from a QChar because a C string literal would end at the NUL and give an empty text.
    QTest::newRow("NUL") << QString(QChar(0)) << QString::fromUtf8("␀");
    // C1 controls have no pictures of their own, so they get the hexadecimal sign, padded to four
    // digits.
    QTest::newRow("C1 controls") << QString::fromUtf8("a\u0080b\u0085c\u009F")
                                 << "a<U+0080>b<U+0085>c<U+009F>";
    // The C1 range ends at U+009F, so this is the character just past its edge and must stay.
    QTest::newRow("U+00A0 is no control") << QString::fromUtf8("a\u00A0b") << QString::fromUtf8("a\u00A0b");
    QTest::newRow("right-to-left override") << QString::fromUtf8("invoice_\u202Efdp.exe")
                                            << "invoice_<U+202E>fdp.exe";
    QTest::newRow("marks and embeddings")
            << QString::fromUtf8("\u061C\u200E\u200F\u202A\u202B\u202C\u202D")
            << "<U+061C><U+200E><U+200F><U+202A><U+202B><U+202C><U+202D>";
    QTest::newRow("isolates") << QString::fromUtf8("\u2066a\u2067b\u2068c\u2069")
                              << "<U+2066>a<U+2067>b<U+2068>c<U+2069>";
    QTest::newRow("format characters")
            << QString::fromUtf8("a\u00ADb\u200Bc\u200Cd\u200De\u2060f\u2064g\uFEFFh")
            << "a<U+00AD>b<U+200B>c<U+200C>d<U+200D>e<U+2060>f<U+2064>g<U+FEFF>h";
    QTest::newRow("a byte-order mark at the start") << QChar(0xFEFF) + QStringLiteral("bom")
                                                    << "<U+FEFF>bom";
    // Each of these takes two UTF-16 units in a QString. They must be judged as one code point:
    // U+E0041 gives a single sign with five digits, not one for each surrogate.
    QTest::newRow("tag characters, beyond the BMP")
            << QString::fromUtf8("tag\U000E0041\U000E007F.txt") << "tag<U+E0041><U+E007F>.txt";
    QTest::newRow("line and paragraph separators") << QString::fromUtf8("a\u2028b\u2029c")
                                                   << "a<U+2028>b<U+2029>c";
    // Being unassigned (U+0378) or drawn onto the letter before it (U+0301) is no reason for a
    // sign.
    QTest::newRow("neighbours stay: unassigned, combining")
            << QString::fromUtf8("\u0378e\u0301") << QString::fromUtf8("\u0378e\u0301");
    // U+2065 is unassigned as well, but Unicode lists it as default-ignorable, so unlike U+0378
    // above it gets a sign.
    QTest::newRow("default-ignorable, not format characters")
            << QString::fromUtf8("a\u034Fb\u115Fc\u1160d\u17B4e\u3164f\uFFA0g\u2065h")
            << "a<U+034F>b<U+115F>c<U+1160>d<U+17B4>e<U+3164>f<U+FFA0>g<U+2065>h";
    // The character before the selector decides. The heart U+2764 takes U+FE0F, the digit 1 takes
    // it as part of a keycap, the ideograph U+845B takes U+E0100, and the Mongolian letter U+1820
    // takes U+180B.
    QTest::newRow("a variation selector after what it is made for stays")
            << QString::fromUtf8("\u2764\uFE0F \u263A\uFE0E 1\uFE0F\u20E3 \u845B\U000E0100 "
                                 "\u2268\uFE00 \u8FBB\uFE00 \u1820\u180B")
            << QString::fromUtf8("\u2764\uFE0F \u263A\uFE0E 1\uFE0F\u20E3 \u845B\U000E0100 "
                                 "\u2268\uFE00 \u8FBB\uFE00 \u1820\u180B");
    // The letters x and a take no selector, and neither does the space before "start". The heart
    // takes one only: its first U+FE0F stays and the second becomes a sign.
    QTest::newRow("a variation selector anywhere else is a sign")
            << QString::fromUtf8("x\uFE0Fy \u2764\uFE0F\uFE0F a\U000E0100 \uFE0Fstart a\uFE00 a\u180B")
            << QString::fromUtf8("x<U+FE0F>y \u2764\uFE0F<U+FE0F> a<U+E0100> <U+FE0F>start a<U+FE00> "
                                 "a<U+180B>");
    // Half a surrogate pair is no character by itself; it must pass through unchanged and not
    // upset the pairing of units.
    QTest::newRow("a lone surrogate stays") << QString(QChar(0xD800)) << QString(QChar(0xD800));
}

void TestVisibleText::visibleText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(VisibleText(text), shown);
}

void TestVisibleText::shownName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("shown");

    // The literal is split before the "e" because a hex escape takes every hex digit that follows:
    // "\x9Fe" would be read as one number.
    QTest::newRow("UTF-8") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e") << QString::fromUtf8("Grüße");
    // 0xE4 would open a three-byte sequence in UTF-8, but an "s" follows. The byte is therefore
    // read as ISO-8859-1, where its value is the code point: U+00E4, "ä".
    QTest::newRow("ISO-8859-1") << QByteArray("Pr\xE4sentation M\xE4rz.pdf")
                                << QString::fromUtf8("Präsentation März.pdf");
    // The fallback works byte by byte, not on the whole name: C3 A4 is still read as UTF-8 "ä",
    // and only the lone E4 as ISO-8859-1. Reading everything as ISO-8859-1 would give "Ã¤ä".
    QTest::newRow("bytes that are not UTF-8 among those that are")
            << QByteArray("\xC3\xA4\xE4") << QString::fromUtf8("ää");
    // Both steps show here: the stray byte is decoded to U+0085, and that C1 control is then
    // written as a sign.
    QTest::newRow("a C1 byte") << QByteArray("a\x85") << "a<U+0085>";
    // C0 AF is a forbidden long spelling of "/". It must not turn into a slash, so each byte is
    // read by itself: C0 is "À" and AF is "¯".
    QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << QString::fromUtf8("À¯");
    // Taken as UTF-8 these bytes would spell U+D800, which the encoding forbids. Read one by one
    // they are U+00ED, U+00A0 and U+0080, and only the last of these is a control that needs a
    // sign.
    QTest::newRow("surrogate written as UTF-8")
            << QByteArray("\xED\xA0\x80") << QString::fromUtf8("í\u00A0<U+0080>");
    // A decoder that swallows the mark would show plain "bom", the same as a file really called
    // that.
    QTest::newRow("a byte-order mark is kept") << QByteArray("\xEF\xBB\xBF" "bom") << "<U+FEFF>bom";
    QTest::newRow("emoji beyond the BMP") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUtf8("😀");
}

void TestVisibleText::shownName()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QCOMPARE(ShownName(name), shown);
    // Decoding never gives more UTF-16 units than there were bytes: a stray byte gives one unit,
    // and the four bytes of the emoji give two.
    QCOMPARE(DecodeName(name).size() <= name.size(), true);
}

// Names that are different files never read alike.
void TestVisibleText::lookAlikesReadApart_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("twin");

    // The bytes come out as U+00FE and U+00FF. One replacement character for both would make the
    // two names the same.
    QTest::newRow("two bytes that are not UTF-8") << QByteArray("bad\xFE.txt") << QByteArray("bad\xFF.txt");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "bom.txt") << QByteArray("bom.txt");
    QTest::newRow("zero-width space") << QByteArray("zw\xE2\x80\x8Bsp.txt") << QByteArray("zwsp.txt");
    QTest::newRow("soft hyphen") << QByteArray("soft\xC2\xAD" "hy.txt") << QByteArray("softhy.txt");
    QTest::newRow("word joiner") << QByteArray("wj\xE2\x81\xA0.txt") << QByteArray("wj.txt");
    QTest::newRow("tag character") << QByteArray("tag\xF3\xA0\x81\x81.txt") << QByteArray("tag.txt");
    QTest::newRow("line separator") << QByteArray("ls\xE2\x80\xA8x.txt") << QByteArray("lsx.txt");
    QTest::newRow("Hangul filler") << QByteArray("x\xE3\x85\xA4y") << QByteArray("xy");
    QTest::newRow("halfwidth Hangul filler") << QByteArray("x\xEF\xBE\xA0y") << QByteArray("xy");
    QTest::newRow("combining grapheme joiner") << QByteArray("x\xCD\x8Fy") << QByteArray("xy");
    QTest::newRow("Hangul choseong filler") << QByteArray("x\xE1\x85\x9Fy") << QByteArray("xy");
    QTest::newRow("Khmer inherent vowel") << QByteArray("x\xE1\x9E\xB4y") << QByteArray("xy");
    QTest::newRow("variation selector after a letter") << QByteArray("x\xEF\xB8\x8Fy") << QByteArray("xy");
    QTest::newRow("ideographic variation selector after a letter")
            << QByteArray("x\xF3\xA0\x84\x80y") << QByteArray("xy");
    // The first selector belongs to the heart and stays in both names; only the sign for the
    // second tells them apart.
    QTest::newRow("a second variation selector after an emoji")
            << QByteArray("\xE2\x9D\xA4\xEF\xB8\x8F\xEF\xB8\x8F") << QByteArray("\xE2\x9D\xA4\xEF\xB8\x8F");
    // EF BF BD is a real U+FFFD in the name, while FF is no UTF-8. If the decoder put U+FFFD in
    // place of bad bytes, the two would read the same.
    QTest::newRow("replacement character and a byte that is not UTF-8")
            << QByteArray("a\xEF\xBF\xBD") << QByteArray("a\xFF");
}

void TestVisibleText::lookAlikesReadApart()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, twin);
    // Should the two read alike, the message shows the text they share.
    QVERIFY2(ShownName(name) != ShownName(twin), qPrintable(ShownName(name)));
}

QTEST_APPLESS_MAIN(TestVisibleText)
#include "tst_visibletext.moc"
