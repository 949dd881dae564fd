#include "filerow.h"

#include "pageencoding.h"

#include <charconv>
#include <iterator>

void AppendRowLine(QByteArray &out, const FileRow &row, int part)
{
    switch (part) {
    case 0:
        out.append(row.tinted ? QByteArrayView("        <tr bgcolor=#eff1f2>")
                              : QByteArrayView("        <tr>"));
        break;
    case 1:
        out.append(QByteArrayView("            <td><a href=\""));
        AppendLinkTarget(out, row.name);
        out.append(QByteArrayView("\">")).append(pageFontFace);
        AppendLinkText(out, row.name);
        out.append(QByteArrayView("</font></a></td>"));
        break;
    case 2: {
        char kilobytes[24];
        const char *end = std::to_chars(std::begin(kilobytes), std::end(kilobytes), row.size / 1024).ptr;
        out.append(QByteArrayView(R"(            <td><div align="right">()"))
                .append(QByteArrayView(kilobytes, end))
                .append(pageFontFace)
                .append(QByteArrayView(" KB</font>)</div></td>"));
        break;
    }
    default:
        out.append(QByteArrayView("        </tr>"));
        break;
    }
}
