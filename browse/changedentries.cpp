#include "changedentries.h"

#include "concurrentlookups.h"
#include "folderentry.h"
#include "visibletext.h"
#include "wording.h"

#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A link that is not followed is listed as a dangling one is: not at all.
unsigned char TypeOf(FolderEntry::Type type)
{
    if (type == FolderEntry::Type::File)
        return DT_REG;
    if (type == FolderEntry::Type::Folder)
        return DT_DIR;
    return DT_UNKNOWN;
}

} // namespace

ChangedEntries::ChangedEntries(QByteArray shownPath, std::shared_ptr<const OpenDirectory> folder,
                               QList<QByteArray> names)
    : m_shownPath(std::move(shownPath)), m_folder(std::move(folder)), m_names(std::move(names))
{
}

ChangedEntries::Result ChangedEntries::lookUp(std::stop_token stop)
{
    Result result;
    // A folder above it renamed changes its path and tells the watch
    // nothing; a reading would show the path as it is now.
    result.path = CurrentPathOf(m_folder->fd(), m_shownPath);
    if (!result.path)
        return result;
    result.entries.resize(m_names.size());
    LookUpConcurrently(
            m_names.size(),
            [&](qsizetype i) {
                Entry &entry = result.entries[i];
                entry.name = m_names.at(i);
                const FolderEntry looked = LookAtEntry(m_folder->fd(), entry.name);
                entry.exists = looked.type != FolderEntry::Type::None || looked.link;
                entry.followed = looked.link;
                entry.type = TypeOf(looked.type);
            },
            stop, &m_lookedUp);
    return result;
}

StepState ChangedEntries::state() const
{
    StepState state;
    state.text = FolderBeingReadText(ShownName(m_shownPath)) + u'\n';
    state.done = m_lookedUp;
    state.total = m_names.size();
    state.text += ChangesCheckedText(state.done, state.total);
    return state;
}
