#pragma once

#include "filebrowser.h"
#include "volumes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// What the main window asks of the desktop around it. Tests replace these:
// a browser that opens, a modal box or the machine's real mounts would get
// in their way.
struct Desktop
{
    // Hands the written page to the desktop, which opens it in the user's
    // browser. Not waited for; the outcome is not examined.
    std::function<void(const QUrl &page)> openPage = OpenInBrowser;
    std::function<void(QWidget *window, const QString &message)> showError = ShowErrorBox;
    std::function<QList<QByteArray>()> listVolumes = BrowsableVolumes;
    // Where the window starts, unless it was asked to start in a folder
    // (`startFolder`, from the command line or the file manager's "Öffnen
    // mit"); it starts here too where that one cannot be shown.
    std::function<QByteArray()> homeDirectory = FileBrowser::HomeDirectory;
    QByteArray startFolder;

    // The user's default program for the page's kind of file.
    static void OpenInBrowser(const QUrl &page);
    // A box with the error icon, titled "Pomadux", that holds the window's
    // input until it is answered; returns at once.
    static void ShowErrorBox(QWidget *window, const QString &message);
};

// The message as the error box shows it: with a full stop at the end.
QString WithFullStop(const QString &message);
