#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>
#include <mutex>

class QSocketNotifier;

// The kernel's word on what changed in the folder shown (inotify), so that
// a return to the window reads again only the names that changed. A watch
// is started on the folder held, through its descriptor, not on its name:
// the reading starts it before it reads the first entry, so nothing that
// changes during the reading goes unheard, and the window follows it once
// the listing is shown. The events are only collected as they come, by
// name; what each name is now is looked up when the lists are brought up
// to date (see FileBrowser::refresh()).
//
// Where the kernel's word cannot be trusted the changes are "lost", and
// the folder must be read as a whole: its queue overflowed, the folder
// itself was moved, its file system was unmounted, or so many names
// changed that a reading costs less. A folder deleted while it is held
// open is not gone for the kernel until it is closed: the watch reports
// only what went from it, and the refresh finds it deleted by its path. Only file systems on which
// every change passes through this kernel are watched at all (see
// SeesAllChangesOf()); a network share or a FUSE file system is changed
// by others the kernel never hears of.
class FolderWatch : public QObject
{
    Q_OBJECT

public:
    // What changed since the listing shown.
    struct Changes
    {
        bool lost = true; // the folder must be read as a whole
        QSet<QByteArray> names;
    };

    explicit FolderWatch(QObject *parent = nullptr);
    ~FolderWatch() override;

    // Whether the kernel sees every change of the file system that holds
    // the folder open as `fd`: local disks and memory, not network shares
    // or FUSE. May wait for a share: call it off the window's thread.
    static bool SeesAllChangesOf(int fd);

    // From any thread: starts to watch the folder open as `fd`, and
    // returns the watch's number, or -1 where it cannot be watched.
    int add(int fd) { return starter().add(fd); }

    // What starts watches for a reading on another thread, which may end
    // after this watch is gone: then it starts none.
    class Starter
    {
    public:
        int add(int fd) const;

    private:
        friend class FolderWatch;
        struct State;
        std::shared_ptr<State> m_state;
    };
    Starter starter() const { return m_starter; }
    // The listing that started watch `watch` is shown now: what other
    // watches told is dropped, and so are those watches. -1: none is shown.
    void follow(int watch);
    // What the watch shown told since its listing was read, the kernel's
    // queue read to its end first; from now on it tells only what comes
    // next. Lost where no watch is shown.
    Changes take();
    // The lists may lack changes (those taken could not be brought into
    // them, or a reading failed): the folder must be read as a whole.
    void loseChanges();

private:
    void readEvents();

    Starter::State &state() const { return *m_starter.m_state; }

    Starter m_starter; // holds what readings on other threads fill
    QSocketNotifier *m_notifier = nullptr;
    int m_shown = -1;
};

// What the watch shares with the threads that start watches.
struct FolderWatch::Starter::State
{
    std::mutex mutex; // guards all below
    int fd = -1; // inotify's; -1 once the watch is gone
    // What each watch told since it was added, by its number.
    QHash<int, Changes> changes;
    QSet<int> added;
};
