#pragma once

#include "failure.h"
#include "folderstamp.h"
#include "folderwatch.h"
#include "heldfolder.h"
#include "stepcontrol.h"
#include "stepstate.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

// Where a directory to read is: by its path from the root, or relative to
// a directory held open (a subdirectory, "../..", or "." for the held one
// itself), so that a folder that moved meanwhile is still the one meant.
// Every symbolic link on the way is judged as a folder's entries are (see
// LookAtEntry()), but on the way of a path the person named himself.
struct DirectoryPlace
{
    // The path the user knows it by: what a reading says it reads, and
    // the path the listing keeps where it still leads there.
    QByteArray path;
    // Null: `path` is opened from the root.
    std::shared_ptr<const OpenDirectory> from;
    QByteArray relative;
    // The person named the path himself (to start in, dropped, on the
    // command line): it is opened as given.
    bool asGiven = false;
    // Among places tried one after the other: tried only where the place
    // before is a file (its folder).
    bool whereAFile = false;

    // A path the person named himself.
    static DirectoryPlace AsGiven(const QByteArray &path) { return {path, nullptr, path, true}; }
    // A path from the root that the program came to, walking up from a
    // folder entered through a link, or above a folder that is gone.
    static DirectoryPlace FromRoot(const QByteArray &path) { return {path, nullptr, path, false}; }
};

// What the file browser shows of a directory: its regular files and its
// subdirectories, each sorted for display. Symbolic links count as what they
// point to, where they are followed (see LookAtEntry()); links that are not,
// dangling links, FIFOs, sockets and devices are left out, and so is every
// hidden name (starting with a dot, which includes "." and "..").
struct DirectoryListing
{
    // Where the directory is now, checked to lead to it (see CurrentPathOf()).
    QByteArray path;
    QList<QByteArray> files;
    QList<QByteArray> subdirectories;
    // The links left out because they are not followed, in no order: what
    // names them can say why.
    QList<QByteArray> linksNotFollowed;
    // Whether `path` leads there through a symbolic link, as the user took
    // it: its parent by name is then not the folder's own parent.
    bool throughLink = false;
    // The hidden names the reading was asked to keep, as they came.
    QList<QByteArray> hiddenKept;
    // Null only where a reading was stopped before the directory opened.
    std::shared_ptr<const OpenDirectory> directory;

    // How a later look tells what changed since (see FolderWatch and
    // FolderStamp): the watch started before the entries were read, -1
    // where none was; and the folder's attributes as they were then.
    int watch = -1;
    FolderStamp stamp;
    // Whether every change of the folder passes through this kernel (a
    // local disk): there a watch tells what changed, and where none could
    // be started (inotify used up) the stamp is no proof of anything.
    bool seenHere = false;
    // Where watched, the names whose type is that of what they lead to
    // (symbolic links), or was not told: a change of what they lead to
    // is not a change of this folder, so they are looked up again.
    QList<QByteArray> followed;
    // The reading found the folder as its stamp had it and read nothing
    // else: the lists stay as they are (see DirectoryReading::since()).
    bool unchanged = false;
};

// One reading of a directory, which another thread may watch and stop.
// Where the directory's entries do not tell their type (network and FUSE
// file systems often do not) and for every symbolic link, the entries are
// looked up concurrently; the listing is the same as one lookup after the
// other gives.
class DirectoryReading
{
public:
    // Which hidden names to keep in the listing.
    using HiddenNameFilter = std::function<bool(QByteArrayView name)>;

    explicit DirectoryReading(DirectoryPlace place, HiddenNameFilter keepHidden = {})
        : m_place(std::move(place)), m_keepHidden(std::move(keepHidden))
    {
    }
    explicit DirectoryReading(const QByteArray &path, HiddenNameFilter keepHidden = {})
        : DirectoryReading(DirectoryPlace::AsGiven(path), std::move(keepHidden))
    {
    }

    // Before read(): where the kernel sees every change of the directory's
    // file system, a watch on it is started before its entries are read
    // (by the watch's starter, which outlives the watch without harm).
    void watchWith(FolderWatch::Starter watch) { m_watch = std::move(watch); }
    // Before read(): the held folder (".") that `stamp` was taken of is not
    // read again where it proves unchanged; the listing says so.
    void since(const FolderStamp &stamp) { m_since = stamp; }

    // Throws Failed: FolderUnreadable when the directory cannot be read,
    // FolderGone where a directory opened relative to a held one was
    // deleted or no path leads to it any more, LinkNotFollowed where a
    // link on the way there from a held one is not followed. Once `stop` is requested it
    // returns what has answered so far.
    DirectoryListing read(std::stop_token stop = {});

    // From any thread, while read() runs or after.
    const QByteArray &path() const { return m_place.path; }
    qsizetype entriesRead() const { return m_entriesRead; }
    qsizetype entriesToLookUp() const { return m_entriesToLookUp; }
    qsizetype entriesLookedUp() const { return m_entriesLookedUp; }
    // The entries whose type is known by now: all of them once read()
    // returned, none before the directory had been read through.
    DirectoryListing answeredSoFar() const;
    // What the dialog of a reading that takes long says.
    StepState state() const;

private:
    const DirectoryPlace m_place;
    const HiddenNameFilter m_keepHidden;
    std::optional<FolderWatch::Starter> m_watch;
    std::optional<FolderStamp> m_since;
    std::atomic<qsizetype> m_entriesRead = 0;
    std::atomic<qsizetype> m_entriesToLookUp = 0;
    std::atomic<qsizetype> m_entriesLookedUp = 0;

    DirectoryListing listAnswered() const;

    mutable std::mutex m_mutex; // guards the five below
    QByteArray m_path; // where the directory is, once it was opened
    std::shared_ptr<const OpenDirectory> m_directory;
    QList<QByteArray> m_names; // every name read, once the directory was read through
    std::unique_ptr<std::atomic<unsigned char>[]> m_types; // per name, as the lookups answer
    // Once every entry answered, the names above become the listing's,
    // which is kept here once sorted (shared with what read() returned).
    std::optional<DirectoryListing> m_complete;
};

// Reads the directory at once. Throws Failed when it cannot.
DirectoryListing ReadDirectory(const QByteArray &path);

// Makes the listed directory the working directory. Throws Failed when it
// cannot.
void ChangeWorkingDirectory(const DirectoryListing &listing);
