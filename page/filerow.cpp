/*
 * Writes a file's table row one line per call, putting fixed markup around the encoded name or the
 * size. Each case gives its cursor the summed room of the pieces it then puts, so a piece added to
 * a line must be added to that sum too.
 */
#include "filerow.h"

#include "pagecursor.h"
#include "pageencoding.h"

void AppendRowLine(QByteArray &out, const FileRow &row, int part)
{
    constexpr QByteArrayView tinted = "        <tr bgcolor=#eff1f2>";
    constexpr QByteArrayView plain = "        <tr>";
    constexpr QByteArrayView linkStart = "            <td><a href=\"";
    constexpr QByteArrayView linkMiddle = "\">";
    constexpr QByteArrayView linkEnd = "</font></a></td>";
    constexpr QByteArrayView sizeStart = R"(            <td><div align="right">()";
    constexpr QByteArrayView sizeEnd = " KB</font>)</div></td>";
    constexpr QByteArrayView rowEnd = "        </tr>";

    switch (part) {
    case 0:
        PageCursor(out, tinted.size()).put(row.tinted ? tinted : plain);
        break;
    case 1: {
        PageCursor line(out, linkStart.size() + LinkTargetRoom(row.name) + linkMiddle.size()
                                     + pageFontFace.size() + LinkTextRoom(row.name) + linkEnd.size());
        line.put(linkStart);
        PutLinkTarget(line, row.name);
        line.put(linkMiddle);
        line.put(pageFontFace);
        PutLinkText(line, row.name, row.form);
        line.put(linkEnd);
        break;
    }
    case 2: {
        // 20 digits hold even the largest quint64.
        PageCursor line(out, sizeStart.size() + 20 + pageFontFace.size() + sizeEnd.size());
        line.put(sizeStart);
        // Rounded down: 2047 bytes give 1, 1023 give 0.
        line.putDecimal(row.size / 1024);
        line.put(pageFontFace);
        line.put(sizeEnd);
        break;
    }
    // Part 3, and any number not handled above.
    default:
        PageCursor(out, rowEnd.size()).put(rowEnd);
        break;
    }
}
