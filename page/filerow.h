#pragma once

#include "pageencoding.h"

#include <QByteArray>
#include <QByteArrayView>

// The font every text of the page is set in.
inline constexpr QByteArrayView pageFontFace = R"(<font face="Arial, Helvetica, sans-serif">)";

// One file's row of the page's table: four lines, the row's opening tag
// (tinted or plain), the link by the file's bare name, the size in whole
// kilobytes, and the closing tag.
struct FileRow
{
    QByteArrayView name; // must outlive the row
    quint64 size = 0;
    bool tinted = false;
    PageForm form = PageForm::Ascii;

    static constexpr int lineCount = 4;
};

// Appends line `part` (0 to 3) of the row to `out`, without a line end.
void AppendRowLine(QByteArray &out, const FileRow &row, int part);
