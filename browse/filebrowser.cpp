#include "filebrowser.h"

#include "directorylisting.h"
#include "directorylistmodel.h"
#include "directorypath.h"
#include "filenamelistmodel.h"
#include "stepwaiting.h"
#include "volumes.h"

FileBrowser::FileBrowser(VolumeLister listVolumes, DirectoryReading::HiddenNameFilter keepHidden,
                         StepWaiting &waiting, QObject *parent)
    : QObject(parent)
    , m_listVolumes(std::move(listVolumes))
    , m_keepHidden(std::move(keepHidden))
    , m_waiting(waiting)
    , m_directories(new DirectoryListModel(this))
    , m_files(new FileNameListModel(this))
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
    m_volumes = m_listVolumes();
    if (!m_folder) { // a reading at start stopped before it opened one
        showOrAncestor(directory());
        return;
    }
    // The folder held, wherever it is now.
    try {
        show({directory(), m_folder, "."});
    } catch (const DirectoryError &) {
        // Gone, out of reach or shutting us out: whatever its old path leads
        // to now, or the nearest folder above, is another folder.
        try {
            showOrAncestor(directory());
        } catch (const DirectoryError &) {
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
    refresh();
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
DirectoryListing FileBrowser::read(const DirectoryPlace &place)
{
    const auto reading = std::make_shared<DirectoryReading>(place, m_keepHidden);
    StepTask<DirectoryListing> task(
            [reading](StepControl &control) { return reading->read(control.stopToken()); });
    StepOutcome<DirectoryListing> outcome =
            m_waiting.wait(task, [reading](bool) { return reading->state(); });
    switch (outcome.end) {
    case StepEnd::Done:
        return std::move(*outcome.result);
    case StepEnd::Failed:
        throw DirectoryError(outcome.failure.toStdString());
    case StepEnd::Cancelled:
        break;
    }
    m_unansweredReadings.append({place.path, task.watch()});
    throw DirectoryReadCancelled{{}, reading->answeredSoFar()};
}

// Reads the directory and makes it the working directory; changes nothing
// when either fails.
void FileBrowser::show(const DirectoryPlace &place)
{
    const DirectoryListing listing = read(place);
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
    emit directoryShown(how);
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
    } catch (const DirectoryError &) {
        QList<QByteArray> above = PathChain(path);
        above.removeLast();
        while (!above.isEmpty() && IsBelow(above.last(), top)) {
            try {
                show(DirectoryPlace::FromRoot(above.takeLast()));
                break;
            } catch (const DirectoryError &) {
            }
        }
        throw;
    }
}
