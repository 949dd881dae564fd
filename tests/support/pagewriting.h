#pragma once

// A page of ours put into a folder as any writer of ours leaves it (the
// command line, another window, a script), its bytes made by the page
// builder, every row 0 KB: for the tests of what a reader does with it.

#include "indexpage.h"
#include "pagefile.h"
#include "pagename.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

inline void WritePageOf(const QByteArray &folder, const QString &headline, const QString &subline,
                        const QList<QByteArray> &names)
{
    PageLines lines;
    BuildIndexPage(headline, subline, names, QList<quint64>(names.size(), 0), lines);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    SavePageLines(lines, fd, pageFileName);
    ::close(fd);
}
