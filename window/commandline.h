#pragma once

#include <QByteArray>
#include <QList>

// What the program answers on its command line before any window: the
// window itself takes no arguments, but "--help" and "--version" answer on
// the terminal, as people and Debian's tools expect of a program.
struct CommandLineAnswer
{
    bool startWindow = false;
    int exitCode = 0;
    QByteArray standardOutput;
    QByteArray standardError;
};

// `arguments` without the program's own name, as the bytes they are.
CommandLineAnswer AnswerCommandLine(const QList<QByteArray> &arguments);
