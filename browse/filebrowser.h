#pragma once

#include "directorylisting.h"
#include "steptask.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <utility>

class DirectoryListModel;
class FileNameListModel;
class FolderWatch;
class StepWaiting;

// The file browser without its widgets: the directory shown, which is
// always the working directory, its subdirectories and files in the models
// the lists show, the volumes and the directory last shown on each. Every
// move reads the new directory before it changes the working directory, so
// a failure changes nothing; failures come as Failed, as everywhere in
// browse/. Where the directory to show is gone or shuts us out, the
// nearest directory above it is shown before the error is thrown.
//
// A directory is read as a step (a DirectoryReading), off the caller's
// thread, and waited for as the caller said at construction: the window
// waits with its dialog, which can cancel the reading. A cancelled reading
// leaves everything as it was and throws DirectoryReadCancelled, but at
// start, where there is nothing to stay in, its answered entries are
// shown. Once a move or a refresh showed a directory, directoryShown()
// says once what the lists show now.
//
// The directory shown is the one held open, not a name: a move to a
// directory below or above it opens that relative to the one held, and a
// refresh reads the held one again wherever it is now, showing its path
// as it is now (see CurrentPathOf()). Where no path leads to it any more
// (deleted, moved out of reach, covered by a mount), whatever its old path
// leads to now, or the nearest directory above, is shown as another one.
//
// A refresh reads only what changed. On a local disk the folder shown is
// watched (FolderWatch): a refresh looks up the names the kernel reported,
// as a step (ChangedEntries), and puts them into the lists or takes them
// out, in the lists' order; with nothing reported, it looks up nothing but
// the folder's path and its symbolic links. Where the watch lost changes
// the folder is read as a whole. On a share or a FUSE file system, whose
// changes the kernel does not see, a return to the window reads the
// folder only where its stamp (FolderStamp) does not prove it unchanged;
// F5 reads it whole, as the way to make sure. Either way the lists end as
// a reading would leave them: where few rows changed, only those rows
// changed in the models, and with nothing changed the models did not
// change at all; directoryShown(Shown::Again) follows as after a reading.
class FileBrowser : public QObject
{
    Q_OBJECT

public:
    using VolumeLister = std::function<QList<QByteArray>()>;

    // What directoryShown() tells: the first directory, the same one read
    // afresh or brought up to date (its models may have kept their rows,
    // and every row they did not change), or another one than before.
    enum class Shown { First, Again, Another };
    Q_ENUM(Shown)

    // `keepHidden` says which hidden names a reading keeps (see
    // DirectoryReading); `waiting` outlives the browser.
    FileBrowser(VolumeLister listVolumes, DirectoryReading::HiddenNameFilter keepHidden,
                StepWaiting &waiting, QObject *parent = nullptr);

    DirectoryListModel *directories() const { return m_directories; }
    FileNameListModel *files() const { return m_files; }
    // The shown directory, empty before the first was shown.
    const QByteArray &directory() const;
    // The shown directory, held open since it was read: what a step works
    // in, whatever the user opens meanwhile, with what its reading kept.
    ShownFolder shownFolder() const { return {m_folder, directory(), m_hiddenKept, m_entries}; }
    const QList<QByteArray> &volumes() const { return m_volumes; }
    // The index in volumes() of the volume that holds the shown directory.
    int currentVolume() const;

    // Reads the volumes and shows `home`, or the nearest directory above it.
    void start(const QByteArray &home);
    // Shows the directory at `path`; nothing happens when it is shown
    // already. A path below or above the shown directory is taken relative
    // to the directory held.
    void enter(const QByteArray &path);
    // Shows the parent of the shown directory, if it has one.
    void enterParent();
    // Shows the directory last shown on volume `index` (its root at first),
    // or the nearest one above it on that volume.
    void enterVolume(int index);
    // Reads the volumes and brings the lists up to the held directory, as
    // F5 asks: the same directory, moved or not, keeps the chosen files.
    void refresh();
    // As refresh(), as when the program becomes active again, but trusting
    // a share's stamp; and not while an earlier reading of the shown
    // directory, cancelled, still waits for its file system: returning to
    // the window must not pile up readings of a share that hangs.
    void refreshUnlessHanging();

    // The user's home directory, as the program starts in it; "/" without one.
    static QByteArray HomeDirectory();

signals:
    // The lists show a directory, as `how` says. Another one than before:
    // what was chosen in the old one would only give broken links here.
    void directoryShown(FileBrowser::Shown how);

private:
    DirectoryPlace PlaceOf(const QByteArray &path) const;
    DirectoryListing read(const DirectoryPlace &place, const FolderStamp *since = nullptr);
    void show(const DirectoryPlace &place, const FolderStamp *since = nullptr);
    void showListing(const DirectoryListing &listing);
    void refreshHeld(bool trustStamp);
    bool showChanges(const QSet<QByteArray> &names);
    void showAgain();
    bool isHeld(const DirectoryListing &listing) const;
    void showOrAncestor(const QByteArray &path, const QByteArray &top = "/");

    VolumeLister m_listVolumes;
    DirectoryReading::HiddenNameFilter m_keepHidden;
    StepWaiting &m_waiting;
    // Readings that were cancelled, by directory, until their threads end.
    QList<std::pair<QByteArray, StepWatch>> m_unansweredReadings;
    DirectoryListModel *m_directories;
    FileNameListModel *m_files;
    QList<QByteArray> m_volumes;
    std::shared_ptr<const OpenDirectory> m_folder;
    bool m_throughLink = false; // see DirectoryListing::throughLink
    QList<QByteArray> m_hiddenKept;
    qsizetype m_entries = 0;
    QHash<QByteArray, QByteArray> m_lastDirectoryOnVolume;
    FolderWatch *m_watch;
    bool m_watched = false; // the shown directory's listing started a watch
    FolderStamp m_stamp; // of the shown directory's reading
    QSet<QByteArray> m_followed; // its symbolic links, where watched
};
