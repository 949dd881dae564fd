#include "filebrowser.h"

#include "changedentries.h"
#include "directorylisting.h"
#include "directorylistmodel.h"
#include "directorypath.h"
#include "filenamelistmodel.h"
#include "folderwatch.h"
#include "namecollation.h"
#include "stepwaiting.h"
#include "volumes.h"

#include <dirent.h>

#include <algorithm>

namespace {

// Up to this many names change row by row; where more change, the list is
// merged anew in one pass and shown anew.
constexpr qsizetype rowsChangedOneByOne = 16;

// What must change in a list sorted for display so that, of `names`, it
// holds just those that `belongs` says.
struct SortedChanges
{
    QList<qsizetype> gone; // rows, ascending
    QList<QByteArray> added; // sorted for display

    qsizetype size() const { return gone.size() + added.size(); }
};

SortedChanges ChangesTo(const QList<QByteArray> &sorted, const QList<QByteArray> &names,
                        const std::function<bool(const QByteArray &)> &belongs,
                        const NameCollation &collation)
{
    SortedChanges changes;
    for (const QByteArray &name : names) {
        const qsizetype row = collation.rowOf(sorted, name);
        const bool wanted = belongs(name);
        if (row >= 0 && !wanted)
            changes.gone << row;
        else if (row < 0 && wanted)
            changes.added << name;
    }
    std::sort(changes.gone.begin(), changes.gone.end());
    SortForDisplay(changes.added);
    return changes;
}

// Applies `changes` to `sorted` in one pass for the rows gone and one for
// the names added, each name's place found among the old ones first.
void MergeInto(QList<QByteArray> &sorted, SortedChanges changes, const NameCollation &collation)
{
    qsizetype kept = 0;
    qsizetype next = 0;
    for (qsizetype row = 0; row < sorted.size(); ++row) {
        if (next < changes.gone.size() && changes.gone.at(next) == row)
            ++next;
        else
            sorted[kept++] = std::move(sorted[row]);
    }
    sorted.resize(kept);

    QList<qsizetype> places;
    places.reserve(changes.added.size());
    for (const QByteArray &name : std::as_const(changes.added))
        places << collation.placeOf(sorted, name);
    qsizetype old = sorted.size() - 1;
    qsizetype write = sorted.size() + changes.added.size() - 1;
    sorted.resize(sorted.size() + changes.added.size());
    for (qsizetype added = changes.added.size() - 1; added >= 0;) {
        if (old >= 0 && old >= places.at(added))
            sorted[write--] = std::move(sorted[old--]);
        else
            sorted[write--] = std::move(changes.added[added--]);
    }
}

} // namespace

FileBrowser::FileBrowser(VolumeLister listVolumes, DirectoryReading::HiddenNameFilter keepHidden,
                         StepWaiting &waiting, QObject *parent)
    : QObject(parent)
    , m_listVolumes(std::move(listVolumes))
    , m_keepHidden(std::move(keepHidden))
    , m_waiting(waiting)
    , m_directories(new DirectoryListModel(this))
    , m_files(new FileNameListModel(this))
    , m_watch(new FolderWatch(this))
{
}

const QByteArray &FileBrowser::directory() const
{
    return m_directories->directory();
}

int FileBrowser::currentVolume() const
{
    return int(m_volumes.indexOf(VolumeOf(directory(), m_volumes)));
}

void FileBrowser::start(const QByteArray &home)
{
    m_volumes = m_listVolumes();
    try {
        showOrAncestor(home);
    } catch (const DirectoryReadCancelled &cancelled) {
        // Shown without the entries that have not answered; the next
        // refresh asks them again.
        if (directory().isEmpty()) {
            if (cancelled.answered.directory)
                ChangeWorkingDirectory(cancelled.answered);
            showListing(cancelled.answered);
        }
        throw;
    }
}

void FileBrowser::enter(const QByteArray &path)
{
    if (path == directory())
        return;
    show(PlaceOf(path));
}

void FileBrowser::enterParent()
{
    const int parentRow = m_directories->currentRow() - 1;
    if (parentRow >= 0)
        enter(m_directories->index(parentRow).data(DirectoryListModel::PathRole).toByteArray());
}

void FileBrowser::enterVolume(int index)
{
    const QByteArray volume = m_volumes.value(index);
    const QByteArray last = m_lastDirectoryOnVolume.value(volume, volume);
    if (last != directory())
        showOrAncestor(last, volume);
}

void FileBrowser::refresh()
{
    refreshHeld(false);
}

void FileBrowser::refreshHeld(bool trustStamp)
{
    m_volumes = m_listVolumes();
    if (!m_folder) { // a reading at start stopped before it opened one
        showOrAncestor(directory());
        return;
    }
    if (m_watched) {
        const FolderWatch::Changes changes = m_watch->take();
        if (!changes.lost && showChanges(changes.names))
            return;
    }
    // The folder held, wherever it is now.
    try {
        show({directory(), m_folder, "."}, trustStamp && !m_watched ? &m_stamp : nullptr);
    } catch (const Failed &) {
        // Gone, out of reach or shutting us out: whatever its old path leads
        // to now, or the nearest folder above, is another folder.
        try {
            showOrAncestor(directory());
        } catch (const Failed &) {
        }
        throw;
    }
}

void FileBrowser::refreshUnlessHanging()
{
    m_unansweredReadings.removeIf([](const auto &reading) { return reading.second.ended(); });
    for (const auto &reading : std::as_const(m_unansweredReadings)) {
        if (reading.first == directory())
            return;
    }
    refreshHeld(true);
}

QByteArray FileBrowser::HomeDirectory()
{
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? QByteArray("/") : NormalizedPath(home);
}

// Below the shown folder or above it, relative to the folder held, never
// by a path that may lead elsewhere by now; anywhere else, from the root.
DirectoryPlace FileBrowser::PlaceOf(const QByteArray &path) const
{
    const QByteArray &shown = directory();
    if (!m_folder || path == shown)
        return DirectoryPlace::FromRoot(path);
    if (IsBelow(path, shown))
        return {path, m_folder, path.mid(shown == "/" ? 1 : shown.size() + 1)};
    // Above a folder taken through a link, its parent by name is the one
    // meant, as a shell's "cd .." takes it.
    if (IsBelow(shown, path) && !m_throughLink) {
        const qsizetype levels = PathChain(shown).size() - PathChain(path).size();
        QByteArray up = "..";
        for (qsizetype level = 1; level < levels; ++level)
            up += "/..";
        return {path, m_folder, up};
    }
    return DirectoryPlace::FromRoot(path);
}

// Reads off this thread, waited for as the browser was told.
DirectoryListing FileBrowser::read(const DirectoryPlace &place, const FolderStamp *since)
{
    const auto reading = std::make_shared<DirectoryReading>(place, m_keepHidden);
    reading->watchWith(m_watch);
    if (since)
        reading->since(*since);
    StepTask<DirectoryListing> task(
            [reading](StepControl &control) { return reading->read(control.stopToken()); });
    StepOutcome<DirectoryListing> outcome =
            m_waiting.wait(task, [reading](bool) { return reading->state(); });
    // A reading of the shown folder that did not end took what its watch
    // had told (see refreshHeld()): the next refresh reads it whole.
    if (outcome.end != StepEnd::Done)
        m_watch->loseChanges();
    switch (outcome.end) {
    case StepEnd::Done:
        return std::move(*outcome.result);
    case StepEnd::Failed:
        throw Failed(*outcome.failure);
    case StepEnd::Cancelled:
        break;
    }
    m_unansweredReadings.append({place.path, task.watch()});
    throw DirectoryReadCancelled{{}, reading->answeredSoFar()};
}

// Reads the directory and makes it the working directory; changes nothing
// when either fails.
void FileBrowser::show(const DirectoryPlace &place, const FolderStamp *since)
{
    const DirectoryListing listing = read(place, since);
    if (listing.unchanged) {
        showAgain();
        return;
    }
    ChangeWorkingDirectory(listing);
    showListing(listing);
}

void FileBrowser::showListing(const DirectoryListing &listing)
{
    const Shown how = directory().isEmpty()   ? Shown::First
                      : isHeld(listing)        ? Shown::Again
                                               : Shown::Another;
    m_directories->setDirectory(listing.path, listing.subdirectories);
    m_files->setNames(listing.files);
    m_folder = listing.directory;
    m_throughLink = listing.throughLink;
    m_hiddenKept = listing.hiddenKept;
    m_entries = listing.files.size() + listing.subdirectories.size() + listing.hiddenKept.size();
    m_lastDirectoryOnVolume.insert(VolumeOf(listing.path, m_volumes), listing.path);
    // A listing that a cancel cut short has neither: the next refresh
    // reads the folder whole.
    m_watch->follow(listing.watch);
    m_watched = listing.watch >= 0;
    m_stamp = listing.stamp;
    m_followed = QSet<QByteArray>(listing.followed.cbegin(), listing.followed.cend());
    emit directoryShown(how);
}

// Looks up the names the watch reported, and the links, and puts what
// they are now into the lists. False where the folder must be read whole,
// since no path leads to it any more.
bool FileBrowser::showChanges(const QSet<QByteArray> &names)
{
    QList<QByteArray> toLookUp(names.cbegin(), names.cend());
    for (const QByteArray &link : std::as_const(m_followed)) {
        if (!names.contains(link))
            toLookUp << link;
    }
    const auto lookups = std::make_shared<ChangedEntries>(directory(), m_folder, std::move(toLookUp));
    StepTask<ChangedEntries::Result> task(
            [lookups](StepControl &control) { return lookups->lookUp(control.stopToken()); });
    StepOutcome<ChangedEntries::Result> outcome =
            m_waiting.wait(task, [lookups](bool) { return lookups->state(); });
    if (outcome.end != StepEnd::Done) {
        // What was reported is taken: the next refresh reads the folder whole.
        m_watch->loseChanges();
        if (outcome.end == StepEnd::Failed)
            throw Failed(*outcome.failure);
        m_unansweredReadings.append({directory(), task.watch()});
        throw DirectoryReadCancelled{{}, {}};
    }
    const ChangedEntries::Result &result = *outcome.result;
    if (!result.path)
        return false;

    QHash<QByteArray, unsigned char> typeOf;
    QList<QByteArray> shown;
    for (const ChangedEntries::Entry &entry : result.entries) {
        if (entry.name.startsWith('.')) {
            // Kept, of whatever type, as a reading keeps it.
            m_hiddenKept.removeAll(entry.name);
            if (entry.exists && m_keepHidden && m_keepHidden(entry.name))
                m_hiddenKept << entry.name;
            continue;
        }
        if (entry.followed)
            m_followed.insert(entry.name);
        else
            m_followed.remove(entry.name);
        typeOf.insert(entry.name, entry.type);
        shown << entry.name;
    }
    // Row by row where few change, so that the views lay out nothing else.
    const NameCollation collation;
    SortedChanges files = ChangesTo(m_files->names(), shown,
                                    [&](const QByteArray &name) { return typeOf.value(name) == DT_REG; },
                                    collation);
    if (files.size() > rowsChangedOneByOne) {
        m_files->rebuild([&](QList<QByteArray> &names) { MergeInto(names, std::move(files), collation); });
    } else {
        for (auto row = files.gone.crbegin(); row != files.gone.crend(); ++row)
            m_files->removeName(int(*row));
        for (const QByteArray &name : std::as_const(files.added))
            m_files->insertName(int(collation.placeOf(m_files->names(), name)), name);
    }
    const SortedChanges subdirectoryChanges = ChangesTo(
            m_directories->subdirectories(), shown,
            [&](const QByteArray &name) { return typeOf.value(name) == DT_DIR; }, collation);
    QList<QByteArray> subdirectories = m_directories->subdirectories();
    if (subdirectoryChanges.size() > 0 || *result.path != directory()) {
        MergeInto(subdirectories, subdirectoryChanges, collation);
        m_directories->setDirectory(*result.path, subdirectories);
    }
    m_entries = m_files->rowCount() + subdirectories.size() + m_hiddenKept.size();
    m_lastDirectoryOnVolume.insert(VolumeOf(*result.path, m_volumes), *result.path);
    emit directoryShown(Shown::Again);
    return true;
}

// The lists stay as they are; the window hears of a refresh all the same.
void FileBrowser::showAgain()
{
    emit directoryShown(Shown::Again);
}

// Whether the listing is of the folder held now, whatever its path.
bool FileBrowser::isHeld(const DirectoryListing &listing) const
{
    if (m_folder && listing.directory && m_folder->identity().known())
        return listing.directory->identity() == m_folder->identity();
    return listing.path == directory();
}

// Shows the directory at `path` from the root, read afresh; when it went
// away or shuts us out, the nearest directory above it, up to `top`, that
// can still be shown, before the error is thrown.
void FileBrowser::showOrAncestor(const QByteArray &path, const QByteArray &top)
{
    try {
        show(DirectoryPlace::FromRoot(path));
    } catch (const Failed &) {
        QList<QByteArray> above = PathChain(path);
        above.removeLast();
        while (!above.isEmpty() && IsBelow(above.last(), top)) {
            try {
                show(DirectoryPlace::FromRoot(above.takeLast()));
                break;
            } catch (const Failed &) {
            }
        }
        throw;
    }
}
