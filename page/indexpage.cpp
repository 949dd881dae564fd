#include "indexpage.h"

#include "pageencoding.h"

#include <charconv>
#include <iterator>

namespace {

constexpr QByteArrayView fontFace = R"(<font face="Arial, Helvetica, sans-serif">)";

void AppendHead(PageLines &lines)
{
    lines << R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">)"
          << "<html>"
          << "<head>"
          << "<title>Pomadux</title>"
          << R"(<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">)"
          << "</head>"
          << ""
          << ""
          << "<body>";
}

void AppendTexts(const QString &headline, const QString &subline, PageLines &lines)
{
    lines.append({R"(    <p><font size="6" face="Arial, Helvetica, sans-serif">)",
                  EncodePageText(headline), "</font></p>"});
    lines << "    <p>&nbsp;</p>";
    if (!subline.isEmpty()) {
        lines.append({"    <p>", fontFace, EncodePageText(subline), "</font></p>"});
        lines << "    <p>&nbsp;</p>";
    }
    lines << ""
          << "";
}

void AppendRow(const QByteArray &name, bool tinted, quint64 size, PageLines &lines)
{
    char kilobytes[24];
    const char *end = std::to_chars(std::begin(kilobytes), std::end(kilobytes), size / 1024).ptr;

    lines << (tinted ? "        <tr bgcolor=#eff1f2>" : "        <tr>");
    lines.appendWritten([&name](QByteArray &page) {
        page.append(QByteArrayView("            <td><a href=\""));
        AppendLinkTarget(page, name);
        page.append(QByteArrayView("\">")).append(fontFace);
        AppendLinkText(page, name);
        page.append(QByteArrayView("</font></a></td>"));
    });
    lines.append({R"(            <td><div align="right">()", QByteArrayView(kilobytes, end),
                  fontFace, " KB</font>)</div></td>"});
    lines << "        </tr>";
}

void AppendTail(PageLines &lines)
{
    lines << "    </table>"
          << "    </div>"
          << ""
          << ""
          << ""
          << "</body>"
          << ""
          << "</html>";
}

} // namespace

void BuildIndexPage(const QString &headline, const QString &subline,
                    const QList<QByteArray> &names, PageLines &lines,
                    const FileSizeLookup &sizeOf)
{
    // Room for the whole page at once: a row takes some 230 bytes and its
    // name twice, percent-encoded and as text, which together rarely take
    // more than four bytes for each of its bytes. Room that is not written
    // costs no memory.
    qsizetype nameBytes = 0;
    for (const QByteArray &name : names)
        nameBytes += name.size();
    lines.reserve(lines.size() + 25 + 4 * names.size(),
                  lines.fileBytes().size() + 1024 + 2 * (headline.size() + subline.size())
                          + 240 * names.size() + 4 * nameBytes);

    AppendHead(lines);
    AppendTexts(headline, subline, lines);
    lines << R"(    <div align="center">)"
          << R"(    <table border="0">)";
    bool tinted = true;
    for (const QByteArray &name : names) {
        AppendRow(name, tinted, sizeOf(name), lines);
        tinted = !tinted;
    }
    AppendTail(lines);
}
