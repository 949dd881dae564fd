#pragma once

// Measuring helpers shared by the benchmark programs.

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

// The median wall-clock time of `runs` runs of `work`, in milliseconds.
double MedianMilliseconds(const std::function<void()> &work, int runs = 5);

// One stat per file in the working directory, one after the other: what a
// program that asks one question at a time waits for.
void StatEach(const QList<QByteArray> &names);

// What no page writer can avoid: one stat per file in the working
// directory, then `bytes` written and synced as a fresh file.
void StatAndWriteFloor(const QList<QByteArray> &names, const QByteArray &bytes);

// Runs a program to its end with its output thrown away; exits on failure.
void RunQuietly(const QString &program, const QStringList &arguments);

// Fills `directory` with `count` files named file-0000000.dat and so on,
// of assorted (sparse) sizes.
void MakeFiles(int count, const QByteArray &directory);

// Fills `directory` with `count` files named as people name them: 20 to 60
// bytes, about four in five with letters beyond ASCII (German, French,
// Nordic, Cyrillic, Greek, CJK, emoji), some with spaces, "&" and "#";
// sizes from 0 to 8 MB (sparse). The same names every time.
void MakeRealisticFiles(int count, const QByteArray &directory);

// The process's peak resident set so far, in kilobytes.
long PeakResidentKilobytes();

[[noreturn]] void Fail(const char *what);
