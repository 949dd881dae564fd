#include "filebrowser.h"

#include "changedentries.h"
#include "directorylisting.h"
#include "directorylistmodel.h"
#include "directorypath.h"
#include "filenamelistmodel.h"
#include "folderwatch.h"
#include "namecollation.h"
#include "stepfollowing.h"
#include "volumes.h"

#include <QLoggingCategory>

#include <dirent.h>

#include <algorithm>
#include <mutex>

Q_LOGGING_CATEGORY(folderWatchLog, "pomadux.folderwatch")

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

// The readings of one move, on the step's thread: the directory asked for
// and, where it cannot be read, each of the others in turn, up to the
// first that can. The first one's failure is the move's.
class Readings
{
public:
    struct Result
    {
        DirectoryListing listing;
        std::optional<Failure> failure; // of the directory asked for
    };

    Readings(QList<DirectoryPlace> places, DirectoryReading::HiddenNameFilter keepHidden,
             const FolderWatch *watch, std::optional<FolderStamp> since)
        : m_places(std::move(places)), m_keepHidden(std::move(keepHidden)), m_watch(watch->starter())
    {
        m_current = readingOf(0);
        if (since)
            m_current->since(*since);
    }

    // Throws Failed where none of them can be read.
    Result read(std::stop_token stop)
    {
        std::optional<Failure> failure;
        for (qsizetype place = 0;;) {
            qsizetype next = place + 1;
            try {
                return {current()->read(stop), failure};
            } catch (const Failed &failed) {
                if (!failure)
                    failure = failed.failure();
                // The folder of a file, where the place was no folder.
                if (next < m_places.size() && m_places.at(next).whereAFile && failed.failure().error != ENOTDIR)
                    ++next;
                if (next >= m_places.size() || stop.stop_requested())
                    throw Failed(*failure);
            }
            const std::lock_guard lock(m_mutex);
            m_current = readingOf(next);
            place = next;
        }
    }

    // Of the reading under way, from any thread.
    StepState state() const { return current()->state(); }
    DirectoryListing answeredSoFar() const { return current()->answeredSoFar(); }
    const QByteArray &path() const { return m_places.first().path; }

private:
    std::shared_ptr<DirectoryReading> readingOf(qsizetype place) const
    {
        auto reading = std::make_shared<DirectoryReading>(m_places.at(place), m_keepHidden);
        reading->watchWith(m_watch);
        return reading;
    }
    std::shared_ptr<DirectoryReading> current() const
    {
        const std::lock_guard lock(m_mutex);
        return m_current;
    }

    const QList<DirectoryPlace> m_places;
    const DirectoryReading::HiddenNameFilter m_keepHidden;
    // Not the watch itself: the browser may be gone before the step's thread.
    const FolderWatch::Starter m_watch;
    mutable std::mutex m_mutex;
    std::shared_ptr<DirectoryReading> m_current;
};

// `path` from the root (as given, where the person named it), then each
// directory above it up to `top`.
QList<DirectoryPlace> PlacesUpFrom(const QByteArray &path, const QByteArray &top = "/",
                                   bool pathAsGiven = false)
{
    QList<DirectoryPlace> places{pathAsGiven ? DirectoryPlace::AsGiven(path) : DirectoryPlace::FromRoot(path)};
    QList<QByteArray> above = PathChain(path);
    above.removeLast();
    while (!above.isEmpty() && IsBelow(above.last(), top))
        places << DirectoryPlace::FromRoot(above.takeLast());
    return places;
}

} // namespace

FileBrowser::FileBrowser(VolumeLister listVolumes, DirectoryReading::HiddenNameFilter keepHidden,
                         StepFollowing &steps, QObject *parent)
    : QObject(parent)
    , m_listVolumes(std::move(listVolumes))
    , m_keepHidden(std::move(keepHidden))
    , m_steps(steps)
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

bool FileBrowser::start(const QByteArray &home)
{
    return startIn(home, home);
}

bool FileBrowser::startIn(const QByteArray &asked, const QByteArray &home)
{
    if (m_moving)
        return false;
    m_volumes = m_listVolumes();
    QList<DirectoryPlace> places;
    // A file asked for is shown in its folder, as a file dropped is.
    if (asked != home) {
        places << DirectoryPlace::AsGiven(asked);
        if (const QByteArray folder = ParentPath(asked); folder != asked) {
            places << DirectoryPlace::AsGiven(folder);
            places.last().whereAFile = true;
        }
    }
    places << PlacesUpFrom(home, "/", true);
    read(places, std::nullopt, true);
    return true;
}

bool FileBrowser::enter(const QByteArray &path)
{
    if (m_moving || path == directory())
        return false;
    read({PlaceOf(path)});
    return true;
}

bool FileBrowser::enterOrAbove(const QByteArray &path)
{
    if (m_moving || path == directory())
        return false;
    readOrAbove(path, "/", true);
    return true;
}

bool FileBrowser::enterParent()
{
    const int parentRow = m_directories->currentRow() - 1;
    return parentRow >= 0
            && enter(m_directories->index(parentRow).data(DirectoryListModel::PathRole).toByteArray());
}

bool FileBrowser::enterVolume(int index)
{
    const QByteArray volume = m_volumes.value(index);
    const QByteArray last = m_lastDirectoryOnVolume.value(volume, volume);
    if (m_moving || last == directory())
        return false;
    readOrAbove(last, volume);
    return true;
}

bool FileBrowser::refresh()
{
    if (m_moving)
        return false;
    refreshHeld(false);
    return true;
}

bool FileBrowser::refreshUnlessHanging()
{
    if (m_moving)
        return false;
    m_unansweredReadings.removeIf([](const auto &reading) { return reading.second.ended(); });
    for (const auto &reading : std::as_const(m_unansweredReadings)) {
        if (reading.first == directory())
            return false;
    }
    refreshHeld(true);
    return true;
}

void FileBrowser::refreshHeld(bool trustStamp)
{
    m_volumes = m_listVolumes();
    if (!m_folder) { // a reading at start stopped before it opened one
        readOrAbove(directory());
        return;
    }
    if (m_watched) {
        const FolderWatch::Changes changes = m_watch->take();
        if (!changes.lost) {
            lookUpChanges(changes.names, trustStamp);
            return;
        }
    }
    readHeld(trustStamp);
}

// The folder held, wherever it is now. Gone, out of reach or shutting us
// out: whatever its old path leads to now, or the nearest folder above,
// is another folder.
void FileBrowser::readHeld(bool trustStamp)
{
    const QList<DirectoryPlace> places =
            QList<DirectoryPlace>{{directory(), m_folder, "."}} + PlacesUpFrom(directory());
    // A stamp tells only where no watch could: on a share.
    read(places, trustStamp && !m_seenHere ? std::optional(m_stamp) : std::nullopt);
}

void FileBrowser::noteWritten(const QByteArray &name)
{
    m_written.insert(name);
}

// The directory at `path` from the root, read afresh; where it went away or
// shuts us out, the nearest directory above it, up to `top`, that can still
// be shown.
void FileBrowser::readOrAbove(const QByteArray &path, const QByteArray &top, bool pathAsGiven)
{
    read(PlacesUpFrom(path, top, pathAsGiven));
}

// Reads off this thread, followed as the browser was told; once the
// reading ended, shows what it read and ends the move.
void FileBrowser::read(QList<DirectoryPlace> places, std::optional<FolderStamp> since, bool atStart)
{
    m_moving = true;
    const auto readings = std::make_shared<Readings>(std::move(places), m_keepHidden, m_watch, since);
    const auto task = std::make_shared<StepTask<Readings::Result>>(
            [readings](StepControl &control) { return readings->read(control.stopToken()); });
    m_steps.follow(*task, [readings](bool) { return readings->state(); }, this, [=, this] {
        StepOutcome<Readings::Result> outcome = task->outcome();
        // A reading of the shown folder that did not end took what its
        // watch had told (see refreshHeld()): the next refresh reads it whole.
        if (outcome.end != StepEnd::Done)
            m_watch->loseChanges();
        if (outcome.end == StepEnd::Cancelled) {
            m_unansweredReadings.append({readings->path(), task->watch()});
            // Shown without the entries that have not answered; the next
            // refresh asks them again.
            if (atStart && directory().isEmpty()) {
                const DirectoryListing answered = readings->answeredSoFar();
                try {
                    if (answered.directory)
                        ChangeWorkingDirectory(answered);
                } catch (const Failed &failed) {
                    endMove(StepEnd::Failed, failed.failure());
                    return;
                }
                showListing(answered);
            }
            endMove(StepEnd::Cancelled);
            return;
        }
        if (outcome.end == StepEnd::Failed) {
            endMove(StepEnd::Failed, outcome.failure);
            return;
        }
        const Readings::Result &read = *outcome.result;
        if (read.listing.unchanged && !m_written.isEmpty()) {
            // The stamp proves only what others did: what we wrote is
            // looked up.
            lookUpChanges(std::exchange(m_written, {}), true);
            return;
        }
        if (read.listing.unchanged) {
            // The lists stay as they are; the window hears of a refresh all the same.
            emit directoryShown(Shown::Again);
        } else {
            try {
                ChangeWorkingDirectory(read.listing);
            } catch (const Failed &failed) {
                endMove(StepEnd::Failed, failed.failure());
                return;
            }
            showListing(read.listing);
        }
        endMove(read.failure ? StepEnd::Failed : StepEnd::Done, read.failure);
    });
}

void FileBrowser::endMove(StepEnd end, std::optional<Failure> failure)
{
    m_moving = false;
    emit moveEnded({end, std::move(failure)});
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
    m_seenHere = listing.seenHere;
    if (m_seenHere && !m_watched && listing.directory) {
        static bool told = false;
        if (!std::exchange(told, true))
            qCDebug(folderWatchLog) << "no watch on" << listing.path
                                    << "(inotify used up, or /proc not mounted): folders on local disks"
                                    << "are read whole at every return";
    }
    m_stamp = listing.stamp;
    m_written.clear();
    m_followed = QSet<QByteArray>(listing.followed.cbegin(), listing.followed.cend());
    emit directoryShown(how);
}

// Looks up the names the watch reported, and the links, and puts what
// they are now into the lists. Where no path leads to the folder any more,
// it is read whole.
void FileBrowser::lookUpChanges(const QSet<QByteArray> &names, bool trustStamp)
{
    QList<QByteArray> toLookUp(names.cbegin(), names.cend());
    for (const QByteArray &link : std::as_const(m_followed)) {
        if (!names.contains(link))
            toLookUp << link;
    }
    m_moving = true;
    const auto lookups = std::make_shared<ChangedEntries>(directory(), m_folder, std::move(toLookUp));
    const auto task = std::make_shared<StepTask<ChangedEntries::Result>>(
            [lookups](StepControl &control) { return lookups->lookUp(control.stopToken()); });
    m_steps.follow(*task, [lookups](bool) { return lookups->state(); }, this, [=, this] {
        StepOutcome<ChangedEntries::Result> outcome = task->outcome();
        if (outcome.end != StepEnd::Done) {
            // What was reported is taken: the next refresh reads the folder whole.
            m_watch->loseChanges();
            if (outcome.end == StepEnd::Cancelled)
                m_unansweredReadings.append({directory(), task->watch()});
            endMove(outcome.end, outcome.failure);
            return;
        }
        if (!outcome.result->path) {
            readHeld(trustStamp);
            return;
        }
        showChanges(*outcome.result);
        endMove(StepEnd::Done);
    });
}

void FileBrowser::showChanges(const ChangedEntries::Result &result)
{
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
}

// Whether the listing is of the folder held now, whatever its path.
bool FileBrowser::isHeld(const DirectoryListing &listing) const
{
    if (m_folder && listing.directory && m_folder->identity().known())
        return listing.directory->identity() == m_folder->identity();
    return listing.path == directory();
}
