#pragma once

// What an entry of a folder is, as the lists and the page may use it. In a
// folder that others may write to, anybody may plant a symbolic link to a
// file he cannot even look at himself, and wait for the page to publish
// its size. So a link is followed only where the person running owns it,
// or where its owner also owns what it leads to, as web servers follow
// links "if the owner matches"; and every link on the way is judged so,
// links met as folders in a target's path included. Of an entry that
// fails, nothing is used but that it is there: no size, no type.
//
// The walk goes from descriptor to descriptor, one name at a time, never
// by a whole path that could be swapped between a look and its use: what
// is judged is what is used. A folder the person named himself (on the
// command line, or to start the window in) is opened as given.

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <sys/types.h>

struct FolderEntry
{
    enum class Type {
        None, // no entry of that name, or a link that leads nowhere
        File, // a regular file
        Folder,
        Other, // a FIFO, socket or device, or one that may not be looked at
        LinkNotFollowed, // a link whose owner owns neither us nor its target
    };

    Type type = Type::None;
    quint64 size = 0; // a file's
    bool link = false; // the entry itself is a symbolic link, followed or not
};

// The entry `name` of the folder open as `folder`. A name with a slash or
// a NUL byte is no entry (None).
FolderEntry LookAtEntry(int folder, const QByteArray &name);

// What opening a folder below or above a folder held gave.
struct OpenedFolder
{
    int fd = -1; // open for reading, the caller's to close; -1 on failure
    int error = 0; // errno of a failure
    bool linkNotFollowed = false; // a link on the way failed the rule
};

// The folder at `relative` ("a", "a/b", "..", "../..") from the folder open
// as `folder` (or at a path from the root), every link on the way judged
// as above.
OpenedFolder OpenFolderFrom(int folder, QByteArrayView relative);
