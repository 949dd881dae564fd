#pragma once

#include "indexpage.h"

#include <QByteArray>

#include <stdexcept>

// A page that could not be written. what() is the message for the user,
// UTF-8 encoded.
class PageWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Replaces the file `fileName` in the working directory with the lines, each
// followed by CR LF, and nothing else. The new page is written to a hidden
// temporary file beside it, synced to disk and renamed over the old one, so
// a failure at any point leaves the old file as it was and no temporary file
// behind. A regular file keeps its permission bits, and one that we may not
// write to is not replaced. A symbolic link of that name is replaced itself
// and its target never touched: in a directory that others may write to,
// anybody may have planted it.
//
// Throws PageWriteError: "Datei <fileName> kann nicht erstellt werden" when
// the file cannot be created or put in place, "Stream-Write-Fehler" when
// writing or syncing fails.
void SavePageLines(const PageLines &lines, const QByteArray &fileName);
