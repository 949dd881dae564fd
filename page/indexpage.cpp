/*
 * Lays out the link page from top to bottom into a PageLines. AppendPage() fixes the order of the
 * parts and calls back for the rows between the table's opening and closing lines. The public
 * functions differ in when the sizes are known: asked for first, handed over, or filled in by the
 * caller afterwards.
 */
#include "indexpage.h"

#include "pageencoding.h"

namespace {

// These 9 lines, 4 from AppendTexts(), 2 that open the table and 8 from AppendTail() make the 23
// that IndexPageLineCount() counts; change them together.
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

void AppendTexts(const QString &headline, const QString &subline, PageLines &lines, PageForm form)
{
    lines.append({R"(    <p><font size="6" face="Arial, Helvetica, sans-serif">)",
                  EncodePageText(headline, form), "</font></p>"});
    lines << "    <p>&nbsp;</p>";
    // Adds exactly the two lines counted for a subline, however many line breaks it holds.
    if (!subline.isEmpty()) {
        lines.append({"    <p>", pageFontFace, EncodePageText(subline, form), "</font></p>"});
        lines << "    <p>&nbsp;</p>";
    }
    lines << ""
          << "";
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

// The page around its rows, which `appendRows` appends.
template<typename AppendRows>
void AppendPage(const QString &headline, const QString &subline, PageLines &lines,
                const AppendRows &appendRows, PageForm form = PageForm::Ascii)
{
    AppendHead(lines);
    AppendTexts(headline, subline, lines, form);
    lines << R"(    <div align="center">)"
          << R"(    <table border="0">)";
    appendRows();
    AppendTail(lines);
}

} // namespace

void BuildIndexPage(const QString &headline, const QString &subline,
                    const QList<QByteArray> &names, PageLines &lines,
                    const FileSizeLookup &sizeOf)
{
    // Every size is asked for before the first line is appended, so a lookup that throws leaves
    // the page's lines untouched.
    QList<quint64> sizes;
    sizes.reserve(names.size());
    for (const QByteArray &name : names)
        sizes.append(sizeOf(name));
    BuildIndexPage(headline, subline, names, std::move(sizes), lines);
}

void BuildIndexPage(const QString &headline, const QString &subline,
                    const QList<QByteArray> &names, QList<quint64> sizes, PageLines &lines,
                    PageForm form)
{
    // The sizes are moved out inside the callback, so AppendPage() must run it no more than once.
    AppendPage(
            headline, subline, lines,
            [&] { lines.appendRows(names, std::move(sizes), true, form); }, // the first row tinted
            form);
}

quint64 *BuildIndexPageWithSizesToCome(const QString &headline, const QString &subline,
                                       const QList<QByteArray> &names, PageLines &lines)
{
    // Set by the callback, which has run by the time AppendPage() returns.
    quint64 *sizes = nullptr;
    AppendPage(headline, subline, lines, [&] { sizes = lines.appendRowsToCome(names, true); });
    return sizes;
}
