// libFuzzer target: the page builder and the name encoding, fed arbitrary
// headlines, sublines (any UTF-16, lone surrogates too), file names (any
// bytes) and sizes. Beyond "no crash" it checks what makes a page safe:
// the line count, hrefs that hold no character that could end the
// attribute, start markup or change what the URL means (a scheme at the
// start included), and that each href
// leads back to exactly its file name. Every page whose headline is on one
// line, as the window's field keeps it, reads back as what made it, as
// does its Latin-1 form that earlier versions wrote; every page is plain
// ASCII; and any bytes at all read back as a page only where they are one
// exactly.

#include "indexpage.h"
#include "pagereading.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "page rule broken: %s\n", what);
        std::abort();
    }
}

QString ConsumeText(FuzzedDataProvider &data)
{
    const std::vector<uint8_t> bytes = data.ConsumeBytes<uint8_t>(2 * data.ConsumeIntegralInRange(0, 64));
    QString text(qsizetype(bytes.size() / 2), Qt::Uninitialized);
    if (!text.isEmpty())
        std::memcpy(text.data(), bytes.data(), size_t(text.size()) * 2);
    return text;
}

// Whether a browser would take the start of the href for a scheme
// ("javascript:").
bool ReadsAsScheme(QByteArrayView href)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (href.isEmpty() || !letter(href[0]))
        return false;
    for (const char c : href.sliced(1)) {
        if (c == ':')
            return true;
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// Every "&" must start an entity, so that nothing reads as one by chance.
bool EntitiesAreWhole(QByteArrayView text)
{
    for (qsizetype at = text.indexOf('&'); at != -1; at = text.indexOf('&', at + 1)) {
        const QByteArrayView rest = text.sliced(at);
        if (rest.startsWith("&amp;") || rest.startsWith("&lt;") || rest.startsWith("&gt;")
            || rest.startsWith("&quot;"))
            continue;
        qsizetype digits = 2;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        if (!rest.startsWith("&#") || digits == 2 || digits >= rest.size() || rest[digits] != ';')
            return false;
    }
    return true;
}

bool HasByteBeyondAscii(QByteArrayView bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) >= 0x80; });
}

void CheckRow(QByteArrayView line, const QByteArray &name)
{
    const QByteArrayView start = "            <td><a href=\"";
    const QByteArrayView middle = "\"><font face=\"Arial, Helvetica, sans-serif\">";
    const QByteArrayView end = "</font></a></td>";
    Check(line.startsWith(start) && line.endsWith(end), "row frame");
    const qsizetype hrefEnd = line.indexOf(middle, start.size());
    Check(hrefEnd != -1, "href closed");
    const QByteArrayView href = line.sliced(start.size(), hrefEnd - start.size());
    const QByteArrayView text = line.sliced(hrefEnd + middle.size(),
                                            line.size() - hrefEnd - middle.size() - end.size());

    for (const char c : href) {
        const auto byte = uchar(c);
        Check(byte > 0x20 || (byte == ' '), "no control byte in href");
        Check(byte <= 0x7E, "no raw byte above 0x7E in href");
        Check(QByteArrayView("\"<>#?/\\").indexOf(c) == -1, "no \" < > # ? / \\ in href");
    }
    Check(!ReadsAsScheme(href), "no scheme at the start of href");
    Check(!href.startsWith(' ') && !href.endsWith(' '), "no space at either end of href");
    Check(EntitiesAreWhole(href), "entities in href");
    QByteArray target = href.toByteArray();
    target.replace("&amp;", "&");
    Check(QByteArray::fromPercentEncoding(target) == name, "href leads back to the name");

    Check(text.indexOf('<') == -1 && text.indexOf('>') == -1 && text.indexOf('"') == -1,
          "no markup in link text");
    Check(EntitiesAreWhole(text), "entities in link text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const QString headline = ConsumeText(data);
    const QString subline = ConsumeText(data);
    QList<QByteArray> names;
    QList<quint64> sizes;
    const int count = data.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < count; ++i) {
        names << QByteArray::fromStdString(data.ConsumeRandomLengthString(48));
        sizes << data.ConsumeIntegral<quint64>();
    }

    PageLines lines;
    qsizetype asked = 0;
    BuildIndexPage(headline, subline, names, lines, [&](const QByteArray &name) {
        Check(asked < names.size() && name == names.at(asked), "sizes asked once, in row order");
        return sizes.at(asked++);
    });

    Check(asked == names.size(), "every size asked");
    const qsizetype firstRow = subline.isEmpty() ? 15 : 17;
    Check(lines.size() == IndexPageLineCount(names.size(), !subline.isEmpty()), "line count");
    for (qsizetype i = 0; i < names.size(); ++i) {
        CheckRow(lines.at(firstRow + 4 * i + 1), names.at(i));
        Check(lines.at(firstRow + 4 * i + 2).contains("(" + QByteArray::number(sizes.at(i) / 1024)
                                                      + "<font"),
              "size in kilobytes");
    }
    const QByteArray page = lines.fileBytes();
    Check(page.endsWith("</html>\r\n"), "page ends");
    Check(!HasByteBeyondAscii(page), "the page is plain ASCII");

    if (!headline.contains('\r') && !headline.contains('\n')) {
        // As it is written now, and as earlier versions wrote it.
        PageLines latin1;
        BuildIndexPage(headline, subline, names, sizes, latin1, PageForm::Latin1);
        for (const QByteArray &written : {page, latin1.fileBytes()}) {
            const std::optional<PageContents> read = ReadBackIndexPage(written);
            Check(read.has_value(), "the page reads back");
            Check(read->names == names, "names read back");
            for (qsizetype i = 0; i < names.size(); ++i)
                Check(read->kilobytes.at(i) == sizes.at(i) / 1024, "sizes read back");
        }
    }
    const QByteArrayView raw(reinterpret_cast<const char *>(bytes), qsizetype(size));
    if (const std::optional<PageContents> read = ReadBackIndexPage(raw)) {
        QList<quint64> shown;
        for (const quint64 kilobytes : read->kilobytes)
            shown << kilobytes * 1024;
        PageLines again;
        BuildIndexPage(read->headline, read->subline, read->names, shown, again,
                       HasByteBeyondAscii(raw) ? PageForm::Latin1 : PageForm::Ascii);
        Check(again.fileBytes() == raw, "only an exact page reads back");
    }
    return 0;
}
