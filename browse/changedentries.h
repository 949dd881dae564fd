#pragma once

#include "directorylisting.h"
#include "stepstate.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>

// The entries of the folder shown whose names the watch reported (see
// FolderWatch), looked up again as a reading would take them, so that the
// lists change in those rows alone. A step of its own, off the window's
// thread: a symbolic link may lead onto a share that does not answer.
class ChangedEntries
{
public:
    struct Entry
    {
        QByteArray name;
        bool exists = false; // an entry of any type has the name
        bool followed = false; // a symbolic link
        // DT_REG or DT_DIR as a reading lists it (a link as what it leads
        // to), DT_UNKNOWN for none of them.
        unsigned char type = 0;
    };
    struct Result
    {
        // Where the folder is now (see CurrentPathOf()); none where no
        // path leads to it any more, and then nothing was looked up.
        std::optional<QByteArray> path;
        QList<Entry> entries;
    };

    ChangedEntries(QByteArray shownPath, std::shared_ptr<const OpenDirectory> folder,
                   QList<QByteArray> names);

    Result lookUp(std::stop_token stop = {});
    // What the dialog says where the lookups take long.
    StepState state() const;

private:
    const QByteArray m_shownPath;
    const std::shared_ptr<const OpenDirectory> m_folder;
    const QList<QByteArray> m_names;
    std::atomic<qsizetype> m_lookedUp = 0;
};
