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
    show(path);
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
    showOrAncestor(m_lastDirectoryOnVolume.value(volume, volume), volume);
}

void FileBrowser::refresh()
{
    const QByteArray current = directory();
    m_volumes = m_listVolumes();
    showOrAncestor(current);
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

// Reads off this thread, waited for as the browser was told.
DirectoryListing FileBrowser::read(const QByteArray &path)
{
    const auto reading = std::make_shared<DirectoryReading>(path, m_keepHidden);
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
    m_unansweredReadings.append({path, task.watch()});
    throw DirectoryReadCancelled{{}, reading->answeredSoFar()};
}

// Reads the directory and makes it the working directory; changes nothing
// when either fails.
void FileBrowser::show(const QByteArray &path)
{
    const DirectoryListing listing = read(path);
    ChangeWorkingDirectory(listing);
    showListing(listing);
}

void FileBrowser::showListing(const DirectoryListing &listing)
{
    const Shown how = directory().isEmpty()        ? Shown::First
                      : listing.path == directory() ? Shown::Again
                                                    : Shown::Another;
    m_directories->setDirectory(listing.path, listing.subdirectories);
    m_files->setNames(listing.files);
    m_folder = listing.directory;
    m_hiddenKept = listing.hiddenKept;
    m_entries = listing.files.size() + listing.subdirectories.size() + listing.hiddenKept.size();
    m_lastDirectoryOnVolume.insert(VolumeOf(listing.path, m_volumes), listing.path);
    emit directoryShown(how);
}

// Shows the directory (afresh, if it is the one shown); when it went away
// or shuts us out, the nearest directory above it, up to `top`, that can
// still be shown, before the error is thrown.
void FileBrowser::showOrAncestor(const QByteArray &path, const QByteArray &top)
{
    try {
        if (path == directory())
            show(path);
        else
            enter(path);
    } catch (const DirectoryError &) {
        QList<QByteArray> above = PathChain(path);
        above.removeLast();
        while (!above.isEmpty() && IsBelow(above.last(), top)) {
            try {
                enter(above.takeLast());
                break;
            } catch (const DirectoryError &) {
            }
        }
        throw;
    }
}
