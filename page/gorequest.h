#pragma once

// A Go as a person asks for it, the same whether the window or the command
// line asks: the texts as typed, the names chosen and the folder shown.
// Everything a Go is, but reading the controls and showing the outcome,
// starts here: the texts' rules, the subline's line breaks, and the step
// that writes the page (PublishStep).

#include "failure.h"
#include "heldfolder.h"
#include "pagefile.h"
#include "pageondisk.h"
#include "textlimit.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct GoRequest
{
    QString headline;
    QString subline; // as typed: its line breaks LF
    QList<QByteArray> names;
    ShownFolder folder;
    // The page this one was made from, where it was made from the page
    // read (--update): it must still be the page there (see SavePageLines()).
    std::optional<PageStamp> madeFrom;
    // The page as the person last saw it in the folder (the window): where
    // the page there is another now (see ChangeBetween()), nothing is
    // written (PageChangedSinceSeen), and the step tells what it found.
    std::optional<PageOnDisk> seen;
};

// The first text that breaks the rules the window's fields keep (at most
// longestPageText characters, no control character but tab and line
// breaks, no line break its field would not keep as it is: see
// BreaksLineIn()), if one does: a failure of kind TextRefused.
std::optional<Failure> CheckTexts(const GoRequest &request);
