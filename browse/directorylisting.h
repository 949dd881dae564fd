#pragma once

#include <QByteArray>
#include <QList>

#include <stdexcept>

// A directory that cannot be read or entered. what() is the message for the
// user, UTF-8 encoded; it names the directory and the system's reason, in
// German.
class DirectoryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the file browser shows of a directory: its regular files and its
// subdirectories, each sorted for display. Symbolic links count as what they
// point to; dangling links, FIFOs, sockets and devices are left out, and so
// is every hidden name (starting with a dot, which includes "." and "..").
struct DirectoryListing
{
    QList<QByteArray> files;
    QList<QByteArray> subdirectories;
};

// Throws DirectoryError when the directory cannot be read.
DirectoryListing ReadDirectory(const QByteArray &path);

// Makes `path` the working directory. Throws DirectoryError when it cannot.
void ChangeWorkingDirectory(const QByteArray &path);
