#pragma once

#include <QByteArray>
#include <QList>

// What the program answers on its command line before any window: the
// window takes one folder to start in (as the file manager's "Öffnen mit"
// gives it), and "--help" and "--version" answer on the terminal, as
// people and Debian's tools expect of a program.
struct CommandLineAnswer
{
    bool startWindow = false;
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;
    // The folder to start in, from the root; empty for the home folder.
    QByteArray startFolder;
};

// `arguments` without the program's own name, as the bytes they are.
CommandLineAnswer AnswerCommandLine(const QList<QByteArray> &arguments);

// What the program says on standard error, and leaves with status 1, where
// it finds no graphical session to show its window in.
// Said where the system gives the window too few threads (ulimit -u):
// Qt's painting and its session bus would wait for ever for those it asks.
inline constexpr char tooFewThreadsMessage[] =
        "pomadux: Das System gibt Pomadux nicht genug Threads für sein Fenster (ulimit -u). "
        "Ohne Fenster schreibt pomadux --write die Seite auch mit weniger.\n";

inline constexpr char noDisplayMessage[] =
        "pomadux: Pomadux braucht eine grafische Sitzung (X11 oder Wayland), aber keine ist "
        "erreichbar. Starten Sie es auf dem Desktop, oder setzen Sie DISPLAY oder "
        "WAYLAND_DISPLAY.\n";
