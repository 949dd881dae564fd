#pragma once

// A folder is held by its descriptor, not by its name: whatever happens to
// the name meanwhile (the folder moved, renamed, swapped for another one of
// the same name, deleted, covered by a mount), the descriptor still leads
// to the folder that was opened. A path is only what the folder is called
// now: asked of the kernel, and trusted only once it was checked to lead to
// the very folder held, as it is whenever a path is shown or handed on.

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>
#include <sys/types.h>

// Which folder a descriptor or a path leads to, whatever it is called.
struct FolderIdentity
{
    dev_t device = 0;
    ino_t inode = 0;

    // False for one that could not be looked at.
    bool known() const { return inode != 0; }
    friend bool operator==(const FolderIdentity &, const FolderIdentity &) = default;
};

// The identity of the folder open as `fd`; unknown where it cannot be had.
FolderIdentity IdentityOf(int fd);

// Whether the folder open as `fd` was deleted: nothing can be put in it
// any more, and no path leads to it.
bool IsDeleted(int fd);

// A path that leads to the folder open as `fd` now: `shownPath`, where it
// still does (a path through a link stays as the user took it), else where
// the kernel says the folder is now. None where no path leads there any
// more: deleted, moved where it cannot be reached, covered by a mount, or
// held through a mount that was taken away.
std::optional<QByteArray> CurrentPathOf(int fd, const QByteArray &shownPath = {});

// Where the kernel says the folder open as `fd` is, unchecked: the path
// with no symbolic link in it, " (deleted)" appended once it was deleted.
QByteArray KernelPathOf(int fd);

// A directory held open, so that it becomes the working directory without
// its path being looked up again: the path may have changed meanwhile, or
// lead through a share that has stopped answering. Its identity is taken
// where it is opened, off the window's thread.
class OpenDirectory
{
public:
    explicit OpenDirectory(int fd);
    ~OpenDirectory();
    OpenDirectory(const OpenDirectory &) = delete;
    OpenDirectory &operator=(const OpenDirectory &) = delete;

    int fd() const { return m_fd; }
    const FolderIdentity &identity() const { return m_identity; }

private:
    int m_fd;
    FolderIdentity m_identity;
};

// A folder as its reading left it, what a page written into it needs: held
// open (null where a reading at start stopped before it opened), its path
// as shown, the hidden names the reading kept and how many entries it had.
struct ShownFolder
{
    std::shared_ptr<const OpenDirectory> open;
    QByteArray path;
    QList<QByteArray> hiddenKept;
    qsizetype entries = 0;
};
