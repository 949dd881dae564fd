#pragma once

#include "changedentries.h"
#include "directorylisting.h"
#include "failure.h"
#include "stepoutcome.h"
#include "steptask.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class DirectoryListModel;
class FileNameListModel;
class FolderWatch;
class StepFollowing;

// The file browser without its widgets: the directory shown, which is
// always the working directory, its subdirectories and files in the models
// the lists show, the volumes and the directory last shown on each. Every
// move reads the new directory before it changes the working directory, so
// a failure changes nothing. Where the directory to show is gone or shuts
// us out, a move that asks so shows the nearest directory above it instead,
// and fails all the same.
//
// A move starts a step, a reading of a directory off this thread, hands
// it to the StepFollowing the caller gave at construction (the window's
// dialog, which can cancel it) and returns; the caller goes back to its
// event loop. Once the step has ended the browser shows what it read:
// directoryShown() says once what the lists show now, and moveEnded()
// follows, once for every move, with how it ended. A cancelled reading
// leaves everything as it was, but at start, where there is nothing to
// stay in, its answered entries are shown. One move at a time.
//
// The directory shown is the one held open, not a name: a move to a
// directory below or above it opens that relative to the one held, and a
// refresh reads the held one again wherever it is now, showing its path
// as it is now (see CurrentPathOf()). Every link on the way of a move is
// judged as a folder's entries are (see LookAtEntry()), but on the way of
// a path the person named himself: the one to start in, one dropped. Where no path leads to it any more
// (deleted, moved out of reach, covered by a mount), whatever its old path
// leads to now, or the nearest directory above, is shown as another one.
//
// A refresh reads only what changed. On a local disk the folder shown is
// watched (FolderWatch): a refresh looks up the names the kernel reported,
// as a step (ChangedEntries), and puts them into the lists or takes them
// out, in the lists' order; with nothing reported, it looks up nothing but
// the folder's path and its symbolic links. Where the watch lost changes,
// or none could be started (inotify used up), the folder is read as a
// whole. On a share or a FUSE file system, whose changes the kernel does
// not see, a return to the window reads the folder only where its stamp
// (FolderStamp) does not prove it unchanged, and looks up what the program
// wrote there itself (noteWritten()); F5 reads it whole, as the way to make
// sure. Either way the lists end as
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

    // How a move ended: done; cancelled, the lists as they were; or failed,
    // with what failed (where a directory above was shown instead, its
    // directoryShown() came first).
    struct MoveEnd
    {
        StepEnd end = StepEnd::Done;
        std::optional<Failure> failure;
    };

    // `keepHidden` says which hidden names a reading keeps (see
    // DirectoryReading); `steps` outlives the browser.
    FileBrowser(VolumeLister listVolumes, DirectoryReading::HiddenNameFilter keepHidden,
                StepFollowing &steps, QObject *parent = nullptr);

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

    // The moves. Each returns whether it started, and so whether
    // moveEnded() follows; none starts while another one runs.
    //
    // Reads the volumes and shows `home`, or the nearest directory above it.
    bool start(const QByteArray &home);
    // The same, but shows `asked` instead where it can be shown, or else
    // the folder that holds it (`asked` may be a file).
    bool startIn(const QByteArray &asked, const QByteArray &home);
    // Shows the directory at `path`; nothing happens when it is shown
    // already. A path below or above the shown directory is taken relative
    // to the directory held.
    bool enter(const QByteArray &path);
    // As enter(), but where the directory at `path` cannot be shown (it is
    // gone, shuts us out, or is a file), the nearest directory above it;
    // `path` is one the person named (dropped), and opened as given.
    bool enterOrAbove(const QByteArray &path);
    // Shows the parent of the shown directory, if it has one.
    bool enterParent();
    // Shows the directory last shown on volume `index` (its root at first),
    // or the nearest one above it on that volume.
    bool enterVolume(int index);
    // Reads the volumes and brings the lists up to the held directory, as
    // F5 asks: the same directory, moved or not, keeps the chosen files.
    bool refresh();
    // As refresh(), as when the program becomes active again, but trusting
    // a share's stamp; and not while an earlier reading of the shown
    // directory, cancelled, still waits for its file system: returning to
    // the window must not pile up readings of a share that hangs.
    bool refreshUnlessHanging();

    // Whether a move runs now.
    bool moving() const { return m_moving; }

    // The program itself made or replaced `name` in the folder shown (the
    // page a Go wrote): the next refresh lists it as it is now, even where
    // the folder's stamp says that nothing changed (a share whose folders'
    // times stay as they are).
    void noteWritten(const QByteArray &name);

    // The user's home directory, as the program starts in it; "/" without one.
    static QByteArray HomeDirectory();

signals:
    // The lists show a directory, as `how` says. Another one than before:
    // what was chosen in the old one would only give broken links here.
    void directoryShown(FileBrowser::Shown how);
    // A move ended, as `how` says.
    void moveEnded(const FileBrowser::MoveEnd &how);

private:
    DirectoryPlace PlaceOf(const QByteArray &path) const;
    void read(QList<DirectoryPlace> places, std::optional<FolderStamp> since = {}, bool atStart = false);
    void readOrAbove(const QByteArray &path, const QByteArray &top = "/", bool pathAsGiven = false);
    void readHeld(bool trustStamp);
    void lookUpChanges(const QSet<QByteArray> &names, bool trustStamp);
    void showListing(const DirectoryListing &listing);
    void showChanges(const ChangedEntries::Result &changes);
    void refreshHeld(bool trustStamp);
    bool isHeld(const DirectoryListing &listing) const;
    void endMove(StepEnd end, std::optional<Failure> failure = {});

    VolumeLister m_listVolumes;
    DirectoryReading::HiddenNameFilter m_keepHidden;
    StepFollowing &m_steps;
    bool m_moving = false;
    // Steps that were cancelled, by directory, until their threads end.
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
    bool m_seenHere = false; // see DirectoryListing::seenHere
    FolderStamp m_stamp; // of the shown directory's reading
    QSet<QByteArray> m_written; // see noteWritten()
    QSet<QByteArray> m_followed; // its symbolic links, where watched
};
