#pragma once

// A page read back: what Pomadux wrote into an index.html, taken from its
// bytes, so that the page can be written again with the same texts and
// files. Only a page that is exactly one Pomadux writes is taken: it is
// read, built again from what was read, and compared byte for byte. A page
// edited by hand, or another program's, is not, and nothing is guessed.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

struct PageContents
{
    QString headline;
    QString subline; // its line breaks CR LF, as the page holds them
    QList<QByteArray> names; // in the page's order, the bytes of each file's name
    QList<quint64> kilobytes; // each row's size as the page shows it
};

// The contents of `page`, where it is exactly a page that BuildIndexPage()
// makes; none otherwise.
std::optional<PageContents> ReadBackIndexPage(QByteArrayView page);
