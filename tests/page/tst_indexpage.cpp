// The page's lines, byte for byte, and how text and file names get into it.

#include "indexpage.h"
#include "pageencoding.h"
#include "visibletext.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// QFINDTESTDATA looks the fixture up from the test's own folder as well, so the test need not
// start there.
QByteArray ReadFixture(const QString &name)
{
    QFile file(QFINDTESTDATA("expected/" + name));
    // qFatal ends the whole program, so a missing fixture cannot be mistaken for an empty page
    // that merely compares unequal.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Sizes made up by the test, so the page needs no files on disk.
FileSizeLookup SizesFrom(const QHash<QByteArray, quint64> &sizes)
{
    // The table is captured by value, since callers hand in a temporary that is gone by the time
    // the lookup runs. A name not in the table gets size 0.
    return [sizes](const QByteArray &name) { return sizes.value(name); };
}

// The four lines of the row at `index`.
QList<QByteArray> RowAt(const PageLines &lines, bool withSubline, int index)
{
    const int firstRow = (withSubline ? 17 : 15) + 4 * index;
    QList<QByteArray> row;
    for (int i = firstRow; i < firstRow + 4; ++i)
        row << lines.at(i);
    return row;
}

// What a link's text and target are, written plainly: the name as the
// lists show it, and Qt's percent-encoding; the page writes them in one
// pass of its own.
QByteArray DefinedLinkText(const QByteArray &name)
{
    // Escaping has to come before encoding. The other way round, the "&" of a reference such as
    // "&#252;" would itself be escaped and show up as text.
    return EncodePageText(ShownName(name).toHtmlEscaped());
}

// Works in passes over the whole name: percent-encoding, then the scheme colon, then the spaces at
// both ends, then "&". Being built so differently from LinkTarget, it can serve as a second
// opinion on it.
QByteArray DefinedLinkTarget(const QByteArray &name)
{
    // The argument lists what stays unencoded besides letters, digits and "-._~". "%" is missing
    // from it, so "50%.txt" becomes "50%25.txt" and decodes to the name again.
    QByteArray encoded = name.toPercentEncoding(" !$&'()*+,:;=@[]^`{|}");
    // A start a browser would read as a scheme ("mailto:").
    const QRegularExpressionMatch scheme =
            QRegularExpression(R"(^[A-Za-z][A-Za-z0-9+.-]*:)").match(QString::fromLatin1(encoded));
    // The match ends just after the colon, so capturedEnd() - 1 is the colon itself: for "C:x.txt"
    // that is index 1, giving "C%3Ax.txt". Latin-1 makes one character of each byte, so positions
    // in the match are positions in the bytes. Later colons stay.
    if (scheme.hasMatch())
        encoded.replace(scheme.capturedEnd() - 1, 1, "%3A");
    qsizetype first = 0;
    while (first < encoded.size() && encoded.at(first) == ' ')
        ++first;
    qsizetype end = encoded.size();
    // Stopping at first keeps a name of nothing but spaces from being counted from both sides. Two
    // spaces give first = 2 and end = 2, hence "%20%20" and not four of them.
    while (end > first && encoded.at(end - 1) == ' ')
        --end;
    const QByteArray space = "%20";
    QByteArray target = space.repeated(first) + encoded.mid(first, end - first)
            + space.repeated(encoded.size() - end);
    // Percent-encoding left "&" alone, but in an attribute it has to be an entity: "a&b c.txt"
    // becomes "a&amp;b c.txt".
    return target.replace("&", "&amp;");
}

// Names of every kind: bytes that are and are not UTF-8, controls,
// surrogates written as UTF-8, overlong forms, characters of every plane.
QList<QByteArray> AssortedNames()
{
    // The literal before bom is split because a hex escape takes in every hex digit that follows,
    // and b is one.
    QList<QByteArray> names{"", " ", "\xEF\xBB\xBF" "bom", "\xED\xA0\x80", "\xC0\xAF",
                            "\xF4\x90\x80\x80", "\xE2\x82", "a\xF0\x9F\x98", "\x80\x80x"};
    // The fixed seed gives each caller and each run the same names, so a failure can be repeated.
    QRandomGenerator random(20261215);
    const QByteArray interesting = " &<>\"#%aZ09.:|[]{}^`\\\t\n\r\x7F";
    for (int i = 0; i < 20000; ++i) {
        QByteArray name;
        // Lengths run from 0 to 11 pieces, so empty names and duplicates turn up too. A piece can
        // be up to four bytes long.
        const int length = random.bounded(12);
        for (int j = 0; j < length; ++j) {
            // The values 2 and 3 both reach default, so about half of the pieces are whole
            // characters and the rest single bytes.
            switch (random.bounded(4)) {
            case 0: // any byte
                name += char(random.bounded(256));
                break;
            case 1:
                name += interesting.at(random.bounded(interesting.size()));
                break;
            default: { // any character, as UTF-8
                // The upper limit is drawn first, and then a character below it. Drawn evenly from
                // all of Unicode, characters of one or two UTF-8 bytes would hardly occur.
                const char32_t planes[] = {0x80, 0x800, 0x10000, 0x110000};
                char32_t c = char32_t(random.bounded(planes[random.bounded(4)]));
                // Surrogates are not characters and have no valid UTF-8 form. U+202E, the
                // right-to-left override, takes their place, which also makes this special case
                // more frequent.
                if (c >= 0xD800 && c <= 0xDFFF)
                    c = 0x202E;
                name += QString::fromUcs4(&c, 1).toUtf8();
            }
            }
        }
        names << name;
    }
    return names;
}

// Thrown for the rows whose sizes never come.
struct NeverKnown
{
};

// The sizes of a page's rows, coming in one after another from a thread of
// their own, as lookups bring them; those from row `never` on never do.
class SizesComing final : public RowGate
{
public:
    // `sizes` must have room for `rows` values and outlive this object, because the thread writes
    // through it until the destructor has joined it. With `never` left at -1 each row gets its
    // size.
    SizesComing(quint64 *sizes, qsizetype rows, qsizetype never = -1)
        : m_known(std::make_unique<std::atomic<int>[]>(size_t(rows)))
    {
        // Started in the constructor's body, when m_known already exists for the thread to use.
        m_thread = std::thread([this, sizes, rows, never] {
            for (qsizetype row = 0; row < rows; ++row) {
                const bool known = never < 0 || row < never;
                // The size is stored before the state is released, so whoever reads a state other
                // than 0 with acquire also sees the size. As 1537 is more than 1024, neighbouring
                // rows differ in kilobytes (0, 1, 3, 4), and a size in the wrong row shows.
                if (known)
                    sizes[row] = quint64(row) * 1537;
                // Rows without a size are marked as well. Otherwise a writer waiting for one would
                // sleep forever instead of getting the exception.
                m_known[size_t(row)].store(known ? 1 : 2, std::memory_order_release);
                m_known[size_t(row)].notify_all();
                if (row % 512 == 0)
                    std::this_thread::yield(); // now and then behind the writing
            }
        });
    }
    // A std::thread destroyed while still joinable ends the program, also when a failed check
    // leaves the test early. After the join nothing writes to the sizes any more.
    ~SizesComing() { m_thread.join(); }

    bool rowSettled(qsizetype row) const override
    {
        // Also true for a row whose size will never come. Settled only means that the state is
        // final; waitForRow tells the two outcomes apart.
        return m_known[size_t(row)].load(std::memory_order_acquire) != 0;
    }
    void waitForRow(qsizetype row) const override
    {
        // Returns at once if the state is no longer 0. The state is then read again, since wait
        // does not hand back the value it saw.
        m_known[size_t(row)].wait(0, std::memory_order_acquire);
        if (m_known[size_t(row)].load(std::memory_order_acquire) == 2)
            throw NeverKnown();
    }

private:
    // One state per row: 0 while its size is awaited, 1 once the size is in place, 2 if it never
    // will be. A state leaves 0 once and then stays.
    std::unique_ptr<std::atomic<int>[]> m_known;
    std::thread m_thread;
};

// The page file as its lines make it, one line after another.
QByteArray LineByLine(const PageLines &lines)
{
    QByteArray bytes;
    // Reads through at() and not through writeFile, so the result can be held against what
    // writeFile produced. The last line gets its line break too.
    for (qsizetype i = 0; i < lines.size(); ++i)
        bytes += lines.at(i) + "\r\n";
    return bytes;
}

} // namespace

// Qt Test runs each slot by itself and feeds it the rows of the _data slot of the same name, if
// there is one. The class has no fields, so no test depends on another having run before it.
class TestIndexPage : public QObject
{
    Q_OBJECT

private slots:
    void wholePage_data();
    void wholePage();
    void sizesAreAskedOncePerNameInRowOrder();
    void kilobytes_data();
    void kilobytes();
    void appendsToWhatTheListHolds();
    void longTableAsItsLines();
    void longTableStopsWhereTheWritingDoes();
    void shortTableFailsWhereASizeFailedBefore();
    void longTableFailsWhereItsSizesDo();
    void pageText_data();
    void pageText();
    void fileNames_data();
    void fileNames();
    void namesAsDefined();
};

void TestIndexPage::wholePage_data()
{
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("subline");
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("lineCount");

    QTest::newRow("no subline, no files")
            << QString::fromUtf8("Seitenüberschrift") << QString() << QList<QByteArray>()
            << "no-subline-no-rows.html" << int(IndexPageLineCount(0, false));
    QTest::newRow("two-line subline, three files")
            << "Urlaub 2026" << "Bilder vom Strand<br />\r\nund vom Berg"
            << QList<QByteArray>{"notes.txt", "a&b c.txt", "movie.mkv"}
            << "two-line-subline-three-rows.html" << int(IndexPageLineCount(3, true));
    // One space is not an empty subline, so the page has its subline lines and the count is taken
    // with true.
    QTest::newRow("subline of one space, empty headline")
            << QString() << " " << QList<QByteArray>{"x.txt"}
            << "blank-subline-empty-headline.html" << int(IndexPageLineCount(1, true));
}

void TestIndexPage::wholePage()
{
    QFETCH(QString, headline);
    QFETCH(QString, subline);
    QFETCH(QList<QByteArray>, names);
    QFETCH(QString, fixture);
    QFETCH(int, lineCount);

    // One table serves all rows of the test. The sizes include one just below a kilobyte, which
    // shows as 0, and one too large for 32 bits.
    const auto sizes = SizesFrom({{"notes.txt", 2048},
                                  {"a&b c.txt", 1023},
                                  {"movie.mkv", 5'000'000'000},
                                  {"x.txt", 1'048'575}});
    PageLines lines;
    BuildIndexPage(headline, subline, names, lines, sizes);

    QCOMPARE(lines.size(), lineCount); // a two-line subline stays one line
    QCOMPARE(lines.fileBytes(), ReadFixture(fixture));
}

void TestIndexPage::sizesAreAskedOncePerNameInRowOrder()
{
    QList<QByteArray> asked;
    const QList<QByteArray> names{"b", "a", "b"}; // neither sorted nor made unique
    PageLines lines;
    BuildIndexPage("h", "", names, lines, [&asked](const QByteArray &name) {
        asked << name;
        return quint64(0);
    });
    QCOMPARE(asked, names);
    QCOMPARE(RowAt(lines, false, 2).at(0), "        <tr bgcolor=#eff1f2>");
    // Only the href has the name in quotes; the link text stands between tags. One match therefore
    // means one link to "b" in the third row, although the first row has the same name.
    QCOMPARE(RowAt(lines, false, 2).at(1).count("\"b\""), 1);
}

// Kilobytes are whole units of 1024 bytes, rounded down: 5,000,000,000 / 1024 is 4,882,812.5 and
// shows as 4882812. The largest size, 2^64 - 1, gives 2^54 - 1, so nothing may be added for
// rounding before the division, as that would overflow.
void TestIndexPage::kilobytes_data()
{
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("empty") << quint64(0) << QByteArray("(0<");
    QTest::newRow("1023 bytes") << quint64(1023) << QByteArray("(0<");
    QTest::newRow("1024 bytes") << quint64(1024) << QByteArray("(1<");
    QTest::newRow("1,048,575 bytes") << quint64(1'048'575) << QByteArray("(1023<");
    QTest::newRow("over 4 GiB") << quint64(5'000'000'000) << QByteArray("(4882812<");
    QTest::newRow("largest size") << quint64(UINT64_MAX) << QByteArray("(18014398509481983<");
}

void TestIndexPage::kilobytes()
{
    QFETCH(quint64, size);
    QFETCH(QByteArray, shown);

    PageLines lines;
    BuildIndexPage("h", "", {"f"}, lines, [size](const QByteArray &) { return size; });
    // `shown` brings the "(" and the "<" that opens the font tag. The ")" after </font> is part of
    // the text, since only a ")" followed by a quote ends the raw string.
    QCOMPARE(RowAt(lines, false, 0).at(2),
             R"(            <td><div align="right">)" + shown
                     + R"(font face="Arial, Helvetica, sans-serif"> KB</font>)</div></td>)");
}

void TestIndexPage::appendsToWhatTheListHolds()
{
    PageLines lines;
    lines << "kept";
    BuildIndexPage("h", "s", {"a", "b"}, lines, [](const QByteArray &) { return quint64(0); });
    // The line already in the list is counted on top of the page's own, and the page's lines
    // follow it.
    QCOMPARE(lines.size(), 1 + IndexPageLineCount(2, true));
    QCOMPARE(lines.at(0), "kept");
    QCOMPARE(lines.at(lines.size() - 1), "</html>");
}

// A table long enough to be made in runs side by side, ahead of the
// writing, is written as its lines are, in order, each row with its size
// once that came; its widest line is the first of the longest.
void TestIndexPage::longTableAsItsLines()
{
    const QList<QByteArray> names = AssortedNames();
    PageLines lines;
    // The pointer leads to the sizes the page itself uses, so what the gate's thread stores there
    // later appears in the rows.
    quint64 *sizes = BuildIndexPageWithSizesToCome("Kopf", "Zeile", names, lines);
    QByteArray written;
    qsizetype pieces = 0;
    {
        // The block ends the gate, and with it the thread, before LineByLine reads the same sizes
        // below.
        const SizesComing gate(sizes, names.size());
        QVERIFY(lines.writeFile(
                [&](QByteArrayView piece) {
                    written += piece;
                    ++pieces;
                    return true;
                },
                &gate));
    }
    const QByteArray expected = LineByLine(lines);
    // Makes sure that the expected text itself has the sizes. Otherwise both sides could lack them
    // and still agree. The last of the 20,009 rows has 20,008 * 1537 bytes, shown as 30031.
    QVERIFY(expected.contains("(" + QByteArray::number(quint64(names.size() - 1) * 1537 / 1024) + "<font"));
    // Lengths are compared first, so that a lost or doubled piece shows as two plain numbers.
    QCOMPARE(written.size(), expected.size());
    QCOMPARE(written, expected);
    QVERIFY(pieces > 1);

    qsizetype widest = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The strict comparison keeps the first of several lines of equal length, which is the one
        // widestLine has to name.
        if (lines.at(i).size() > lines.at(widest).size())
            widest = i;
    }
    QCOMPARE(lines.widestLine(), widest);
}

// Where the writing of a piece fails, nothing after it is written.
void TestIndexPage::longTableStopsWhereTheWritingDoes()
{
    const QList<QByteArray> names = AssortedNames();
    PageLines lines;
    BuildIndexPage("Kopf", "", names, QList<quint64>(names.size(), 4096), lines);
    QByteArray written;
    int pieces = 0;
    QVERIFY(!lines.writeFile([&](QByteArrayView piece) {
        // The third piece is refused and not recorded, so `written` holds the first two. A count
        // still at 3 afterwards shows that the callback was not called again.
        if (++pieces == 3)
            return false;
        written += piece;
        return true;
    }));
    QCOMPARE(pieces, 3);
    QVERIFY(!written.isEmpty());
    QVERIFY(LineByLine(lines).startsWith(written));
}

// A short table's row whose size had failed to come before the writing
// reached it: the writing throws, rather than write it with none.
void TestIndexPage::shortTableFailsWhereASizeFailedBefore()
{
    class Settled final : public RowGate
    {
    public:
        // Reports each row as settled from the start, so the writing has no reason to wait. It has
        // to ask waitForRow all the same to find out that row 1 has no size.
        bool rowSettled(qsizetype) const override { return true; }
        void waitForRow(qsizetype row) const override
        {
            if (row == 1)
                throw NeverKnown();
        }
    } gate;
    PageLines lines;
    BuildIndexPageWithSizesToCome("Kopf", "", {"a", "b", "c"}, lines);
    // The callback accepts every piece, so the exception can only come from the gate.
    QVERIFY_THROWS_EXCEPTION(NeverKnown, lines.writeFile([](QByteArrayView) { return true; }, &gate));
}

// Where sizes never come, the writing throws what the lookups throw, once
// it reaches them, and what was written is the page up to there.
void TestIndexPage::longTableFailsWhereItsSizesDo()
{
    const QList<QByteArray> names = AssortedNames();
    PageLines lines;
    quint64 *sizes = BuildIndexPageWithSizesToCome("Kopf", "", names, lines);
    QByteArray written;
    bool thrown = false;
    {
        // Rows 0 to 8999 get sizes and row 9000 is the first without. The try block lies inside
        // the gate's scope, so the gate is still there while the exception leaves writeFile.
        const SizesComing gate(sizes, names.size(), 9000);
        try {
            lines.writeFile(
                    [&](QByteArrayView piece) {
                        written += piece;
                        return true;
                    },
                    &gate);
        } catch (const NeverKnown &) {
            thrown = true;
        }
    }
    QVERIFY(thrown);
    const QByteArray page = LineByLine(lines);
    // Rows without a size are in `page` too, but they do not matter here: only as many bytes as
    // were written are compared.
    QVERIFY(page.startsWith(written));
    // Not beyond the last row whose size came.
    qsizetype firstUnknown = 0;
    // Adds up the 15 lines before the table and the four of each of the 9000 known rows, with 2
    // bytes for each line break. The writing may stop earlier than that, but not later.
    for (qsizetype i = 0; i < 15 + 4 * 9000; ++i)
        firstUnknown += lines.at(i).size() + 2;
    QVERIFY(written.size() <= firstUnknown);
}

void TestIndexPage::pageText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("latin1Bytes"); // as pages were written before

    QTest::newRow("ASCII") << "Fotos 2026" << QByteArray("Fotos 2026") << QByteArray("Fotos 2026");
    QTest::newRow("DEL is ASCII") << "a\x7F" << QByteArray("a\x7F") << QByteArray("a\x7F");
    QTest::newRow("U+0080 is the first reference") << QString(QChar(0x80)) << QByteArray("&#128;")
                                                   << QByteArray("\x80");
    // ü is U+00FC, decimal 252: a reference in the ASCII form, the single byte FC in the Latin-1
    // form. From U+0100 on a character no longer fits one byte, and both forms write the same
    // reference.
    QTest::newRow("Latin-1 letters are references")
            << QString::fromUtf8("Seitenüberschrift ÄÖß")
            << QByteArray("Seiten&#252;berschrift &#196;&#214;&#223;")
            << QByteArray("Seiten\xFC" "berschrift \xC4\xD6\xDF");
    QTest::newRow("U+00FF") << QString::fromUtf8("ÿ") << QByteArray("&#255;") << QByteArray("\xFF");
    QTest::newRow("U+0100") << QString::fromUtf8("Ā") << QByteArray("&#256;") << QByteArray("&#256;");
    QTest::newRow("euro sign") << QString::fromUtf8("5 €") << QByteArray("5 &#8364;")
                               << QByteArray("5 &#8364;");
    // U+1F600 is two UTF-16 units but one character, so its surrogates have to be joined before
    // the number is written: 128512.
    QTest::newRow("outside the BMP is one reference")
            << QString::fromUtf8("😀") << QByteArray("&#128512;") << QByteArray("&#128512;");
    // Half a pair stands for no character and becomes U+FFFD, the replacement character, decimal
    // 65533.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("&#65533;")
                                    << QByteArray("&#65533;");
    // EncodePageText does not escape markup. Text that must not act as markup, such as a file
    // name, has to be escaped before it gets here.
    QTest::newRow("the user's markup passes")
            << R"(<b>fett</b> & "zitiert")" << QByteArray(R"(<b>fett</b> & "zitiert")")
            << QByteArray(R"(<b>fett</b> & "zitiert")");
    QTest::newRow("line breaks pass") << "a\r\nb" << QByteArray("a\r\nb") << QByteArray("a\r\nb");
}

void TestIndexPage::pageText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, latin1Bytes);

    QCOMPARE(EncodePageText(text), bytes);
    QCOMPARE(EncodePageText(text, PageForm::Latin1), latin1Bytes);

    // Headline and subline both go in this way.
    PageLines lines;
    BuildIndexPage(text, text, {}, QList<quint64>(), lines);
    QVERIFY(lines.at(9).endsWith(">" + bytes + "</font></p>"));
    QCOMPARE(lines.at(11), "    <p><font face=\"Arial, Helvetica, sans-serif\">" + bytes + "</font></p>");
}

// The href carries the name's bytes and must decode to exactly them, while the link text shows
// characters. The two therefore differ for many names: the byte FF is "%FF" in one and "&#255;" in
// the other.
void TestIndexPage::fileNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("href");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("plain name keeps its bytes")
            << QByteArray("Bericht_2026-v1.final.txt") << QByteArray("Bericht_2026-v1.final.txt")
            << QByteArray("Bericht_2026-v1.final.txt");
    QTest::newRow("inner spaces stay") << QByteArray("mein bild.jpg")
                                       << QByteArray("mein bild.jpg") << QByteArray("mein bild.jpg");
    QTest::newRow("ampersand") << QByteArray("a&b c.txt") << QByteArray("a&amp;b c.txt")
                               << QByteArray("a&amp;b c.txt");
    QTest::newRow("ampersand that looks like an entity")
            << QByteArray("x&copy.txt") << QByteArray("x&amp;copy.txt") << QByteArray("x&amp;copy.txt");
    QTest::newRow("markup") << QByteArray(R"("><script>alert(1)</script>)")
                            << QByteArray("%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E")
                            << QByteArray("&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;");
    QTest::newRow("script link") << QByteArray("javascript:alert(1)")
                                 << QByteArray("javascript%3Aalert(1)")
                                 << QByteArray("javascript:alert(1)");
    QTest::newRow("fragment and query") << QByteArray("a#1?x.txt") << QByteArray("a%231%3Fx.txt")
                                        << QByteArray("a#1?x.txt");
    QTest::newRow("percent") << QByteArray("50%.txt") << QByteArray("50%25.txt")
                             << QByteArray("50%.txt");
    // Left alone, "%41" would be decoded to "A" and the link would lead to a file named "aA.txt".
    QTest::newRow("percent that looks encoded") << QByteArray("a%41.txt")
                                                << QByteArray("a%2541.txt") << QByteArray("a%41.txt");
    QTest::newRow("quotes") << QByteArray(R"(q"uote it's)") << QByteArray("q%22uote it's")
                            << QByteArray("q&quot;uote it's");
    QTest::newRow("backslash") << QByteArray("back\\slash") << QByteArray("back%5Cslash")
                               << QByteArray("back\\slash");
    QTest::newRow("kept punctuation") << QByteArray("~!$'()*+,;=@-._")
                                      << QByteArray("~!$'()*+,;=@-._") << QByteArray("~!$'()*+,;=@-._");
    QTest::newRow("brackets") << QByteArray("Foto [1].jpg") << QByteArray("Foto [1].jpg")
                              << QByteArray("Foto [1].jpg");
    QTest::newRow("braces, caret, bars")
            << QByteArray("Track {Remix} ^2 |a|.mp3") << QByteArray("Track {Remix} ^2 |a|.mp3")
            << QByteArray("Track {Remix} ^2 |a|.mp3");
    QTest::newRow("backquote") << QByteArray("it`s.txt") << QByteArray("it`s.txt")
                               << QByteArray("it`s.txt");
    // A scheme has to start with a letter, so this colon can stay as it is.
    QTest::newRow("colon after a non-scheme start")
            << QByteArray("12:30 Uhr.txt") << QByteArray("12:30 Uhr.txt") << QByteArray("12:30 Uhr.txt");
    QTest::newRow("colon that would end a scheme")
            << QByteArray("Notiz:1.txt") << QByteArray("Notiz%3A1.txt") << QByteArray("Notiz:1.txt");
    QTest::newRow("drive letter") << QByteArray("C:x.txt") << QByteArray("C%3Ax.txt")
                                  << QByteArray("C:x.txt");
    QTest::newRow("letter and bar") << QByteArray("a|") << QByteArray("a|") << QByteArray("a|");
    QTest::newRow("spaces at both ends") << QByteArray("  a b ") << QByteArray("%20%20a b%20")
                                         << QByteArray("  a b ");
    QTest::newRow("only spaces") << QByteArray("  ") << QByteArray("%20%20") << QByteArray("  ");
    QTest::newRow("UTF-8 umlaut") << QByteArray("\xC3\xBC.txt") << QByteArray("%C3%BC.txt")
                                  << QByteArray("&#252;.txt");
    QTest::newRow("beyond Latin-1") << QByteArray("\xE6\x97\xA5.txt") << QByteArray("%E6%97%A5.txt")
                                    << QByteArray("&#26085;.txt");
    QTest::newRow("not UTF-8: the ISO-8859-1 character")
            << QByteArray("a\xFF.txt") << QByteArray("a%FF.txt") << QByteArray("a&#255;.txt");
    QTest::newRow("a name in ISO-8859-1")
            << QByteArray("Pr\xE4sentation M\xE4rz.pdf") << QByteArray("Pr%E4sentation M%E4rz.pdf")
            << QByteArray("Pr&#228;sentation M&#228;rz.pdf");
    // Read as ISO-8859-1 the byte is the control character U+0085, which has no visible form, so
    // its code is written out. The angle brackets are then escaped like those of any name.
    QTest::newRow("a C1 byte that is not UTF-8") << QByteArray("a\x85") << QByteArray("a%85")
                                                 << QByteArray("a&lt;U+0085&gt;");
    QTest::newRow("soft hyphen") << QByteArray("soft\xC2\xAD" "hy") << QByteArray("soft%C2%ADhy")
                                 << QByteArray("soft&lt;U+00AD&gt;hy");
    QTest::newRow("byte-order mark at the start")
            << QByteArray("\xEF\xBB\xBF" "bom") << QByteArray("%EF%BB%BFbom")
            << QByteArray("&lt;U+FEFF&gt;bom");
    QTest::newRow("tag character") << QByteArray("tag\xF3\xA0\x81\x81") << QByteArray("tag%F3%A0%81%81")
                                   << QByteArray("tag&lt;U+E0041&gt;");
    QTest::newRow("line separator") << QByteArray("ls\xE2\x80\xA8x") << QByteArray("ls%E2%80%A8x")
                                    << QByteArray("ls&lt;U+2028&gt;x");
    // Controls are shown as their control pictures, from U+2400 (9216) on: a tab, 9, becomes 9225.
    // DEL lies outside that run and has its own picture, U+2421, decimal 9249.
    QTest::newRow("control characters") << QByteArray("a\tb\nc\rd\x7F") << QByteArray("a%09b%0Ac%0Dd%7F")
                                        << QByteArray("a&#9225;b&#9226;c&#9229;d&#9249;");
    QTest::newRow("C1 control") << QByteArray("a\xC2\x85" "b") << QByteArray("a%C2%85b")
                                << QByteArray("a&lt;U+0085&gt;b");
    // Shown raw, the override would turn the rest around, and the name would look like
    // "invoice_exe.pdf".
    QTest::newRow("right-to-left override")
            << QByteArray("invoice_\xE2\x80\xAE" "fdp.exe") << QByteArray("invoice_%E2%80%AEfdp.exe")
            << QByteArray("invoice_&lt;U+202E&gt;fdp.exe");
    QTest::newRow("isolate") << QByteArray("\xE2\x81\xA6" "a") << QByteArray("%E2%81%A6a")
                             << QByteArray("&lt;U+2066&gt;a");
    QTest::newRow("Hangul filler") << QByteArray("x\xE3\x85\xA4y") << QByteArray("x%E3%85%A4y")
                                   << QByteArray("x&lt;U+3164&gt;y");
    QTest::newRow("variation selector after a letter")
            << QByteArray("x\xEF\xB8\x8Fy") << QByteArray("x%EF%B8%8Fy") << QByteArray("x&lt;U+FE0F&gt;y");
    // After the heart, U+2764, the selector belongs to the emoji and stays, whereas after a
    // letter, as in the row before, it is written out as a code.
    QTest::newRow("emoji with its variation selector")
            << QByteArray("\xE2\x9D\xA4\xEF\xB8\x8F.png") << QByteArray("%E2%9D%A4%EF%B8%8F.png")
            << QByteArray("&#10084;&#65039;.png");
}

void TestIndexPage::fileNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, href);
    QFETCH(QByteArray, text);

    QCOMPARE(LinkTarget(name), href);
    QCOMPARE(LinkText(name), text);

    PageLines lines;
    // The built row is checked as well as the two functions, so that the page cannot encode names
    // differently from them.
    BuildIndexPage("h", "", {name}, lines, [](const QByteArray &) { return quint64(0); });
    QCOMPARE(RowAt(lines, false, 0).at(1),
             "            <td><a href=\"" + href
                     + "\"><font face=\"Arial, Helvetica, sans-serif\">" + text
                     + "</font></a></td>");
}

void TestIndexPage::namesAsDefined()
{
    for (const QByteArray &name : AssortedNames()) {
        // The name stands on both sides, so it cannot cause a mismatch itself, but a failed
        // comparison can print which name it was.
        QCOMPARE(std::pair(name, LinkText(name)), std::pair(name, DefinedLinkText(name)));
        QCOMPARE(std::pair(name, LinkTarget(name)), std::pair(name, DefinedLinkTarget(name)));
    }
}

// Runs the tests without creating an application object, so nothing tested here may rely on one or
// on its event loop.
QTEST_APPLESS_MAIN(TestIndexPage)
#include "tst_indexpage.moc"
