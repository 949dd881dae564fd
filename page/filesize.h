#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <stop_token>

// The size in bytes of the regular file called `name` in the directory
// open as `folder`, symbolic links followed. Anything else - a missing
// name, a directory, a dangling link, a FIFO, a socket, a device, a name we
// may not look at - gives 0, so a page can always be made.
quint64 FileSizeOf(int folder, const QByteArray &name);

// The sizes of the files, in order, as FileSizeOf() gives them one after
// the other, but looked up concurrently: a network share answers many
// questions at once. Once `stop` is requested the sizes not yet looked up
// stay 0. `lookedUp`, when given, counts the sizes known.
QList<quint64> FileSizesOf(int folder, const QList<QByteArray> &names, std::stop_token stop = {},
                           std::atomic<qsizetype> *lookedUp = nullptr);
