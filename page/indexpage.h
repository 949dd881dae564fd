#pragma once

// The link page as lines: a fixed head, the headline, the optional subline,
// and a centred table with one row per file - a link by its bare name and
// its size in whole kilobytes, rows tinted alternately.

#include "pagelines.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// How many lines the page has: 23, two more with a subline, and four for
// each file's row.
constexpr qsizetype IndexPageLineCount(qsizetype rows, bool withSubline)
{
    return 23 + (withSubline ? 2 : 0) + FileRow::lineCount * rows;
}

using FileSizeLookup = std::function<quint64(const QByteArray &name)>;

// Appends the page to `lines`. Headline and subline go in as typed (they may
// hold HTML), the subline and its paragraph only when it is not empty; the
// subline's line breaks must already be CR LF. One row per name, in order;
// `sizeOf` is asked once per name, in row order.
void BuildIndexPage(const QString &headline, const QString &subline,
                    const QList<QByteArray> &names, PageLines &lines,
                    const FileSizeLookup &sizeOf);
// The same with the sizes looked up already, one per name, in order; in
// the Latin-1 form for a page as earlier versions wrote it.
void BuildIndexPage(const QString &headline, const QString &subline,
                    const QList<QByteArray> &names, QList<quint64> sizes, PageLines &lines,
                    PageForm form = PageForm::Ascii);
// The same with the sizes still to come, so that the page can be written
// while they are looked up: they are to be written into the returned
// array, one per name, in order, each before its row is read (see
// PageLines::appendRowsToCome()).
quint64 *BuildIndexPageWithSizesToCome(const QString &headline, const QString &subline,
                                       const QList<QByteArray> &names, PageLines &lines);
