#include "changedentries.h"

#include "concurrentlookups.h"
#include "visibletext.h"
#include "wording.h"

#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

unsigned char TypeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return DT_REG;
    if (S_ISDIR(mode))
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
                struct stat status {};
                if (::fstatat(m_folder->fd(), entry.name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                    return;
                entry.exists = true;
                entry.followed = S_ISLNK(status.st_mode);
                if (entry.followed && ::fstatat(m_folder->fd(), entry.name.constData(), &status, 0) != 0)
                    return; // dangling
                entry.type = TypeOf(status.st_mode);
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
