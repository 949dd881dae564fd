#pragma once

#include "directorylisting.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class DirectoryListModel;
class FileNameListModel;

// The file browser without its widgets: the directory shown, which is
// always the working directory, its subdirectories and files in the models
// the lists show, the volumes and the directory last shown on each. Every
// move reads the new directory before it changes the working directory, so
// a failure changes nothing; failures come as DirectoryError, as everywhere
// in browse/. Where the directory to show is gone or shuts us out, the
// nearest directory above it is shown before the error is thrown.
//
// Directories are read through a reader that the window may replace, so
// that a slow one runs off the window's thread and can be stopped: a
// reader that throws DirectoryReadCancelled leaves everything as it was,
// but at start, where there is nothing to stay in, its answered entries
// are shown.
class FileBrowser : public QObject
{
    Q_OBJECT

public:
    using VolumeLister = std::function<QList<QByteArray>()>;
    using DirectoryReader = std::function<DirectoryListing(const QByteArray &path)>;

    explicit FileBrowser(VolumeLister listVolumes, QObject *parent = nullptr);

    // ReadDirectory() until it is replaced.
    void setDirectoryReader(DirectoryReader read) { m_read = std::move(read); }

    DirectoryListModel *directories() const { return m_directories; }
    FileNameListModel *files() const { return m_files; }
    // The shown directory, empty before the first was shown.
    const QByteArray &directory() const;
    // The shown directory, held open since it was read: what a step works
    // in, whatever the user opens meanwhile. Null where a reading at start
    // was cancelled before the directory opened.
    std::shared_ptr<const OpenDirectory> folder() const { return m_folder; }
    // The hidden names its reading kept.
    const QList<QByteArray> &hiddenKept() const { return m_hiddenKept; }
    // How many entries the directory shown had when it was read.
    qsizetype entries() const { return m_entries; }
    const QList<QByteArray> &volumes() const { return m_volumes; }
    // The index in volumes() of the volume that holds the shown directory.
    int currentVolume() const;

    // Reads the volumes and shows `home`, or the nearest directory above it.
    void start(const QByteArray &home);
    // Shows the directory at `path`; nothing happens when it is shown already.
    void enter(const QByteArray &path);
    // Shows the parent of the shown directory, if it has one.
    void enterParent();
    // Shows the directory last shown on volume `index` (its root at first),
    // or the nearest one above it on that volume.
    void enterVolume(int index);
    // Reads the volumes and the shown directory afresh, as when the program
    // becomes active again: the same directory keeps the chosen files.
    void refresh();

    // The user's home directory, as the program starts in it; "/" without one.
    static QByteArray HomeDirectory();

signals:
    // A directory was shown, afresh or another one.
    void directoryShown();
    // Another directory than before is shown: what was chosen in the old
    // one would only give broken links here.
    void directoryChanged();

private:
    void show(const QByteArray &path);
    void showListing(const DirectoryListing &listing);
    void showOrAncestor(const QByteArray &path, const QByteArray &top = "/");

    VolumeLister m_listVolumes;
    DirectoryReader m_read = ReadDirectory;
    DirectoryListModel *m_directories;
    FileNameListModel *m_files;
    QList<QByteArray> m_volumes;
    std::shared_ptr<const OpenDirectory> m_folder;
    QList<QByteArray> m_hiddenKept;
    qsizetype m_entries = 0;
    QHash<QByteArray, QByteArray> m_lastDirectoryOnVolume;
};
