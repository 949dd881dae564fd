#pragma once

// A temporary directory that tests make the working directory, and the
// means to put entries with any name - raw bytes - into it.

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

class ScratchDirectory
{
public:
    // Makes a fresh temporary directory the working directory.
    ScratchDirectory();
    // Goes back to the previous working directory and removes everything.
    ~ScratchDirectory();

    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    QByteArray path() const;

private:
    QTemporaryDir m_directory;
    QByteArray m_previous;
};

// The working directory held open, as the program holds the folder it
// shows, for the functions that take a folder's descriptor.
class HeldFolder
{
public:
    explicit HeldFolder(const QByteArray &path = ".");
    ~HeldFolder();

    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd;
};

// All of these work relative to the working directory and abort the test
// program when the system refuses, since a test that cannot set up its
// files proves nothing.
void MakeFile(const QByteArray &name, qint64 size);            // sparse beyond the content
void MakeFileWith(const QByteArray &name, const QByteArray &content);
void MakeDirectory(const QByteArray &name);
void MakeSymlink(const QByteArray &target, const QByteArray &name);
void MakeFifo(const QByteArray &name);
void MakeSocket(const QByteArray &name);
QByteArray ReadWholeFile(const QByteArray &name);
// The file's bytes, or "none" where there is no file to read: for a file
// that a test expects may be missing.
QByteArray BytesOrNone(const QByteArray &name);
// What the window's tests start in: a.txt (100 bytes), B.txt (2048 bytes),
// index.html holding "old page", a hidden file, docs/d1.txt (5000 bytes) and
// a hidden directory.
void MakeSampleHome();
// The working directory, raw bytes.
QByteArray WorkingDirectory();
// The names in the working directory, sorted.
QStringList EntriesOfWorkingDirectory();
// What a Go left behind in `directory`: the entries, of any kind, whose
// names begin as the page file's temporary ones (".index.html."), sorted.
QStringList Leftovers(const QByteArray &directory = ".");
