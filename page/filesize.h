#pragma once

#include <QByteArray>

// The size in bytes of the regular file called `name` in the working
// directory, symbolic links followed. Anything else - a missing name, a
// directory, a dangling link, a FIFO, a socket, a device, a name we may not
// look at - gives 0, so a page can always be made.
quint64 FileSizeOf(const QByteArray &name);
