#pragma once

// A page read back: what Pomadux wrote into an index.html, taken from its
// bytes, so that the page can be written again with the same texts and
// files. Only a page that is exactly one Pomadux writes is taken: it is
// read, built again from what was read, and compared byte for byte. A page
// edited by hand, or another program's, is not, and nothing is guessed.

#include "pagefile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <stop_token>
#include <sys/stat.h>

struct PageContents
{
    QString headline;
    QString subline; // its line breaks CR LF, as the page holds them
    QList<QByteArray> names; // in the page's order, the bytes of each file's name
    QList<quint64> kilobytes; // each row's size as the page shows it
};

// The contents of `page`, where it is exactly a page that BuildIndexPage()
// makes, today or, in the Latin-1 form, as Pomadux made it until January
// 2027; none otherwise.
std::optional<PageContents> ReadBackIndexPage(QByteArrayView page);

// The bytes of index.html in the folder open as `folder`, known to the
// user as `folderPath`, as they are on disk: a regular file, not a link,
// FIFO or device that anybody may have put there under that name, and
// none larger than a page of ours for far more files than a folder holds.
// Throws Failed: PageUnreadable with the system's error, PageLocked where
// another program holds the page's lock in the way of reading it (a rewrite
// in place) for as long as it is waited for (see pagelock.h), or NotOurPage,
// also as soon as the bytes read do not begin as every page of ours does.
// Returns nothing once `stop` is requested.
// `stamp`, where given, is told which file was read, and how it stood.
// `looked`: what the caller's own look at index.html found just before,
// so that it is not asked for twice (a round trip on a share).
QByteArray ReadPageFile(int folder, const QByteArray &folderPath, std::stop_token stop = {},
                        PageStamp *stamp = nullptr, const struct stat *looked = nullptr);

// The contents of index.html in the folder open as `folder`, where it is
// exactly a page of ours; none otherwise, whatever kept it from being read,
// and none once `stop` is requested; but a page locked by another program
// may be ours, and throws Failed (PageLocked). May wait for a share: called
// on a step's thread.
std::optional<PageContents> ReadBackPageOf(int folder, std::stop_token stop = {});
