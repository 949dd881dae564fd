// A page read back: every page Pomadux writes gives back its texts, names
// and sizes exactly; any other page, or one changed by a single byte,
// gives nothing.

#include "failure.h"
#include "indexpage.h"
#include "pageencoding.h"
#include "pagereading.h"
#include "textlimit.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The page is built in memory from a list of sizes, so the named files need not exist and a size
// of 5 GB costs nothing. Names and sizes belong together by position, so both lists must have the
// same length.
QByteArray PageOf(const QString &headline, const QString &subline, const QList<QByteArray> &names,
                  const QList<quint64> &sizes)
{
    PageLines lines;
    BuildIndexPage(headline, subline, names, sizes, lines);
    return lines.fileBytes();
}

// QFINDTESTDATA finds the golden copy wherever the test is started from. If it cannot be opened,
// qFatal ends the whole run, because empty bytes passed on would look like a fault of the reader.
QByteArray Fixture(const QString &name)
{
    QFile file(QFINDTESTDATA("expected/" + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

} // namespace

class TestPageReading : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void fixtures_data();
    void fixtures();
    void writtenBefore();
    void referencesTypedAsThey_data();
    void referencesTypedAsThey();
    void refused_data();
    void refused();
    void fileBeginningAsOurs_data();
    void fileBeginningAsOurs();
};

void TestPageReading::roundTrip_data()
{
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("subline");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QList<quint64>>("sizes");

    // The page keeps whole kilobytes, rounded down: 100 bytes read back as 0 and 2048 as 2.
    QTest::newRow("plain") << "Fotos" << "" << QList<QByteArray>{"a.txt", "B.txt"}
                           << QList<quint64>{100, 2048};
    QTest::newRow("no rows, empty headline") << "" << "" << QList<QByteArray>{} << QList<quint64>{};
    QTest::newRow("markup, umlauts, euro, emoji")
            << QString::fromUtf8("<b>Grüße</b> & € 😀 &#8364; &amp;") << QString::fromUtf8("x < y; ß")
            << QList<QByteArray>{"r\xC3\xA9sum\xC3\xA9.pdf"} << QList<quint64>{584};
    // The subline holds line breaks of its own, two of them at its end, so the reader cannot take
    // one line of the page for the whole subline.
    QTest::newRow("a multi-line subline")
            << "Titel" << "erste Zeile<br />\r\nzweite\r\n\r\n" << QList<QByteArray>{"x"}
            << QList<quint64>{0};
    // The subline repeats the markup that closes a subline and the lines after it. A reader that
    // stopped at the first match would cut the text short.
    QTest::newRow("a subline that looks like the page's own lines")
            << "</font></p>" << "</font></p>\r\n    <p>&nbsp;</p>\r\n\r\n\r\n    <div align=\"center\">"
            << QList<QByteArray>{"a"} << QList<quint64>{1};
    // Names are raw bytes, not text: \xFF\xFE is not valid UTF-8 and must still come back. "%41"
    // must not turn into "A", nor "&amp;.txt" into "&.txt". The 12 in the list of sizes is the
    // number of names here and has to grow with them.
    QTest::newRow("hostile and raw names")
            << "T" << ""
            << QList<QByteArray>{"a \"quoted\" & <tag>.html", " leading and trailing ", "100%.txt",
                                 "mailto:x", "#hash?q", "raw \xFF\xFE latin", "ctl\x01\x7F\x85",
                                 "tab\there", "back\\slash", "new\nline", "&amp;.txt", "%41"}
            << QList<quint64>(12, 4096);
    QTest::newRow("a byte-order mark and noncharacters")
            << QString::fromUtf8("\uFEFFA\uFEFF\u0A5C")
            << QString::fromUtf8("\u205C\uFFFF\uFFFF") << QList<QByteArray>{} << QList<quint64>{};
    // 5,000,000,000 does not fit into 32 bits, so the sizes must stay quint64 all the way; it
    // reads back as 4,882,812 kilobytes.
    QTest::newRow("0 bytes and 5 GB")
            << "Gro\xC3\x9F" << "" << QList<QByteArray>{"empty", "huge.iso"}
            << QList<quint64>{0, 5'000'000'000};
}

void TestPageReading::roundTrip()
{
    QFETCH(QString, headline);
    QFETCH(QString, subline);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QList<quint64>, sizes);
    const QByteArray page = PageOf(headline, subline, names, sizes);

    const std::optional<PageContents> read = ReadBackIndexPage(page);

    // A failed QVERIFY leaves the slot, so the optional is not dereferenced below unless it holds
    // a value.
    QVERIFY(read);
    QCOMPARE(read->names, names);
    QList<quint64> kilobytes;
    for (const quint64 size : sizes)
        kilobytes << size / 1024;
    QCOMPARE(read->kilobytes, kilobytes);
    // The texts may come back with a character for a reference the user
    // typed; the page they make is the same to the byte.
    QCOMPARE(PageOf(read->headline, read->subline, read->names, sizes), page);
    // A typed "&#8364;" may come back as the euro sign itself, so such a headline is checked only
    // through the page it makes.
    if (!headline.contains("&#"))
        QCOMPARE(read->headline, headline);
    QCOMPARE(read->subline, subline);
}

void TestPageReading::fixtures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("no subline, no rows") << "no-subline-no-rows.html";
    QTest::newRow("two-line subline, three rows") << "two-line-subline-three-rows.html";
    QTest::newRow("blank subline, empty headline") << "blank-subline-empty-headline.html";
}

// The pages kept as the page's golden copies read back as what made them.
void TestPageReading::fixtures()
{
    QFETCH(QString, fixture);
    const QByteArray page = Fixture(fixture);
    const std::optional<PageContents> read = ReadBackIndexPage(page);
    QVERIFY(read);
    // The bytes below a full kilobyte are lost in the page, but a multiple of 1024 is enough: 2
    // becomes 2048, which is written as 2 again.
    QList<quint64> sizes;
    for (const quint64 kilobytes : read->kilobytes)
        sizes << kilobytes * 1024;
    QCOMPARE(PageOf(read->headline, read->subline, read->names, sizes), page);
}

// A page an earlier Pomadux wrote, its letters up to U+00FF as single bytes,
// gives back what made it, and is written again as plain ASCII, which
// gives back the same.
void TestPageReading::writtenBefore()
{
    const QByteArray page = Fixture("written-before-latin1.html");
    QVERIFY(page.contains("Gr\xFC\xDF" "e aus K\xF6ln"));
    const std::optional<PageContents> read = ReadBackIndexPage(page);
    QVERIFY(read);
    QCOMPARE(read->headline, QString::fromUtf8("Grüße aus Köln"));
    QCOMPARE(read->subline, QString::fromUtf8("Schöne Tage<br />\r\nam Rhein — 5 €"));
    QCOMPARE(read->names, QList<QByteArray>({"a.txt", "Br\xC3\xB6tchen.jpg", "Pr\xE4sentation.pdf"}));
    QCOMPARE(read->kilobytes, QList<quint64>({0, 2, 1}));

    const QByteArray again = PageOf(read->headline, read->subline, read->names, {0, 2048, 1024});
    QVERIFY(std::all_of(again.begin(), again.end(), [](char c) { return uchar(c) < 0x80; }));
    QVERIFY(again.contains("Gr&#252;&#223;e aus K&#246;ln"));
    QVERIFY(again.contains(">Br&#246;tchen.jpg<"));
    const std::optional<PageContents> readAgain = ReadBackIndexPage(again);
    QVERIFY(readAgain);
    QCOMPARE(readAgain->headline, read->headline);
    QCOMPARE(readAgain->subline, read->subline);
    QCOMPARE(readAgain->names, read->names);

    // Exact there too: one byte of it changed, or the two forms mixed.
    QVERIFY(ReadBackIndexPage(QByteArray(page).replace("K\xF6ln", "K\xF7ln"))); // as typed
    QVERIFY(!ReadBackIndexPage(QByteArray(page).replace(">Br\xF6tchen", ">Br\xF7tchen")));
    QVERIFY(!ReadBackIndexPage(QByteArray(again).replace("K&#246;ln", "K\xF6ln")));
}

void TestPageReading::referencesTypedAsThey_data()
{
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("subline");
    QTest::addColumn<QString>("readHeadline"); // what the page gives back
    QTest::addColumn<QString>("readSubline");

    // Written as the writing writes them: the characters come back.
    QTest::newRow("the page's own form") << "&#252; &#8364;" << "&#228;" << QString::fromUtf8("ü €")
                                         << QString::fromUtf8("ä");
    // Never written so: they stay as typed.
    const QString other = "&#0252; &#+252; &# 252; &#252 ; &#x0fc; &#00; &#99999999999;";
    QTest::newRow("other forms of a reference") << other << other << other << other;
    // Their characters no text may hold: they stay as typed too.
    const QString controls = "&#128; &#133; &#159; &#8232; &#8233;";
    QTest::newRow("controls and separators") << controls << controls << controls << controls;
    // The subline's document would make these its line breaks; the
    // headline keeps them.
    QTest::newRow("the subline document's frame marks")
            << "&#64976;" << "&#64976;&#64977;" << QString(QChar(0xFDD0)) << "&#64976;&#64977;";
}

// A reference the person typed himself, in whatever form, gives a page
// that is taken back, in the form of today and in that of earlier
// versions, and that gives back the same when written again.
void TestPageReading::referencesTypedAsThey()
{
    QFETCH(QString, headline);
    QFETCH(QString, subline);
    QFETCH(QString, readHeadline);
    QFETCH(QString, readSubline);
    for (const PageForm form : {PageForm::Ascii, PageForm::Latin1}) {
        PageLines lines;
        BuildIndexPage(headline, subline, {"a.txt"}, {1024}, lines, form);
        const QByteArray page = lines.fileBytes();
        const std::optional<PageContents> read = ReadBackIndexPage(page);
        QVERIFY2(read, form == PageForm::Ascii ? "today's form" : "the Latin-1 form");
        if (form == PageForm::Ascii) {
            QCOMPARE(read->headline, readHeadline);
            QCOMPARE(read->subline, readSubline);
        }
        const QByteArray again = PageOf(read->headline, read->subline, read->names, {1024});
        const std::optional<PageContents> readAgain = ReadBackIndexPage(again);
        QVERIFY(readAgain);
        QCOMPARE(readAgain->headline, read->headline);
        QCOMPARE(readAgain->subline, read->subline);
    }
}

void TestPageReading::refused_data()
{
    QTest::addColumn<QByteArray>("page");

    const QByteArray ours = PageOf("Fotos", "Urlaub\r\n2026", {"a.txt", "b & c.txt"}, {100, 2048});
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another program's page")
            << QByteArray("<html><body><a href=\"a.txt\">a.txt</a></body></html>\n");
    QTest::newRow("cut short") << ours.chopped(2);
    QTest::newRow("a line more") << ours + "\r\n";
    QTest::newRow("LF for CR LF") << QByteArray(ours).replace("\r\n", "\n");
    QTest::newRow("one byte changed in the head") << QByteArray(ours).replace("Pomadux", "Pomadox");
    QTest::newRow("a size with a leading zero") << QByteArray(ours).replace("(2<font", "(02<font");
    QTest::newRow("a size that is no number") << QByteArray(ours).replace("(2<font", "(x<font");
    QTest::newRow("a link's text edited") << QByteArray(ours).replace(">a.txt</font>", ">A.txt</font>");
    QTest::newRow("a link's target edited") << QByteArray(ours).replace("href=\"a.txt\"", "href=\"z.txt\"");
    const qsizetype firstRow = ours.indexOf("        <tr");
    const qsizetype secondRow = ours.indexOf("        <tr", firstRow + 1);
    QTest::newRow("a row taken out") << QByteArray(ours).remove(firstRow, secondRow - firstRow);
    QByteArray swapped = ours;
    swapped.replace(secondRow, 12, "        <tr bgcolor=#eff1f2>").replace(firstRow, 28, "        <tr>");
    QTest::newRow("rows tinted the other way") << swapped;
    // Exact in every other way, but a headline or subline no text of ours
    // is, written by anybody: it is not even taken apart.
    QTest::newRow("a headline longer than any of ours")
            << PageOf(QString(10 * longestPageText + 1, 'x'), "", {"a.txt"}, {1});
    QTest::newRow("a subline longer than any of ours")
            << PageOf("Fotos", QString(10 * longestPageText + 1, 'x'), {"a.txt"}, {1});
}

void TestPageReading::refused()
{
    QFETCH(QByteArray, page);
    QVERIFY(!ReadBackIndexPage(page));
}

void TestPageReading::fileBeginningAsOurs_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("read"); // or refused as no page of ours

    const QByteArray ours = PageOf("Fotos", "", {"a.txt"}, {100});
    QTest::newRow("a page of ours") << ours << true;
    QTest::newRow("ours with a row edited: read, to be compared")
            << QByteArray(ours).replace("a.txt", "b.txt") << true;
    QTest::newRow("200 KB of zeros") << QByteArray(200'000, '\0') << false;
    QTest::newRow("its head edited, 200 KB long")
            << QByteArray(ours).replace("Pomadux", "Pomadox") + QByteArray(200'000, ' ') << false;
}

// The file is read as far as it begins as a page of ours.
void TestPageReading::fileBeginningAsOurs()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, read);
    QTemporaryDir folder;
    QFile page(folder.filePath("index.html"));
    QVERIFY(page.open(QIODevice::WriteOnly) && page.write(file) == file.size());
    page.close();
    const int fd = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    const auto closeFolder = qScopeGuard([fd] { ::close(fd); });

    try {
        const QByteArray bytes = ReadPageFile(fd, "/srv/www");
        QVERIFY2(read, "read, not refused");
        QCOMPARE(bytes, file);
    } catch (const Failed &failed) {
        QVERIFY2(!read, "refused, not read");
        QCOMPARE(failed.failure().kind, Failure::Kind::NotOurPage);
    }
}

QTEST_APPLESS_MAIN(TestPageReading)

#include "tst_pagereading.moc"
