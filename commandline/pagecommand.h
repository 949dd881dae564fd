#pragma once

// The page commands of the command line, the second way to a page beside
// the window: the same request (GoRequest), the same step and the same
// bytes, with no display and no dialog.
//
//   pomadux --write DIR --headline TEXT [--subline TEXT] (--all | NAME...) [--print]
//   pomadux --update DIR [--add NAME...] [--all] [--print]
//
// DIR is read as the window reads a folder; --all chooses what "alles
// markieren" chooses, in the same order; a NAME must be a file of DIR.
// --update takes the headline, the subline and the names back from DIR's
// index.html, where that is exactly a page Pomadux writes (see
// ReadBackIndexPage()), keeps the names whose files are still there and
// adds those given. --print writes the page's bytes to standard output
// instead of index.html. On a terminal a step that takes over half a
// second shows how far it is on standard error; Ctrl+C, SIGTERM, SIGHUP or
// SIGQUIT stops it up to its point of no return and leaves everything as it
// was, and past it lets it end whole. Exit status: 0 written, 1 failed, 2
// wrong usage; ended by the signal where one came (130 for Ctrl+C).

#include <QByteArray>
#include <QList>

// Whether the arguments ask for a page command rather than the window.
bool IsPageCommand(const QList<QByteArray> &arguments);

// Runs the page command and ends the program with its exit status.
int RunPageCommand(const QList<QByteArray> &arguments);

// How the page commands are called, for the program's --help.
extern const char pageCommandUsage[];
extern const char pageCommandHelp[];
