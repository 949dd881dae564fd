#pragma once

#include "indexpage.h"

#include <QString>

#include <stdexcept>

// A page that could not be written. what() is the message for the user,
// UTF-8 encoded.
class PageWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Replaces `fileName` with the lines, each followed by CR LF, and nothing
// else. The new page is written to a temporary file beside it, flushed to
// disk and renamed over the old one, so a failure at any point leaves the
// old file as it was and no temporary file behind. An existing file keeps
// its permission bits.
//
// Throws PageWriteError: "Datei <fileName> kann nicht erstellt werden" when
// the file cannot be created or put in place, "Stream-Write-Fehler" when
// writing or flushing fails.
void SavePageLines(const PageLines &lines, const QString &fileName);
