#pragma once

#include "filebrowser.h"
#include "volumes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// How the person answered a Go whose page changed on disk since it was read.
enum class ChangedPageAnswer { WriteAnyway, TakeFromDisk, WriteNothing };

// What the main window asks of the desktop around it. Tests replace these:
// a browser that opens, a modal box or the machine's real mounts would get
// in their way.
struct Desktop
{
    // Hands the written page to the desktop, which opens it in the user's
    // browser; not waited for. `notOpened` runs, on the caller's thread,
    // where the opener could not start or said within 10 s that it failed.
    using NotOpened = std::function<void(int error, int exitStatus)>;
    std::function<void(const QUrl &page, QObject *receiver, NotOpened notOpened)> openPage = OpenInBrowser;
    std::function<void(QWidget *window, const QString &message)> showError = ShowErrorBox;
    // Asks whether to write over a page changed on disk (`canTakeBack`: or
    // to take it as it is); returns at once, and `answered` runs once the
    // person has answered.
    std::function<void(QWidget *window, const QString &question, bool canTakeBack,
                       std::function<void(ChangedPageAnswer)> answered)>
            askAboutChangedPage = AskAboutChangedPage;
    std::function<QList<QByteArray>()> listVolumes = BrowsableVolumes;
    // Where the window starts, unless it was asked to start in a folder
    // (`startFolder`, from the command line or the file manager's "Öffnen
    // mit"); it starts here too where that one cannot be shown.
    std::function<QByteArray()> homeDirectory = FileBrowser::HomeDirectory;
    QByteArray startFolder;

    // The user's default program for the page's kind of file, by xdg-open.
    static void OpenInBrowser(const QUrl &page, QObject *receiver, NotOpened notOpened);
    // A box with the question, "Trotzdem schreiben", "Seite übernehmen" and
    // "Abbrechen" (also Escape), that holds the window's input until it is
    // answered; returns at once.
    static void AskAboutChangedPage(QWidget *window, const QString &question, bool canTakeBack,
                                    std::function<void(ChangedPageAnswer)> answered);
    // A box with the error icon, titled "Pomadux", that holds the window's
    // input until it is answered; returns at once.
    static void ShowErrorBox(QWidget *window, const QString &message);
};

// The message as the error box shows it: with a full stop at the end.
QString WithFullStop(const QString &message);
