#pragma once

// What the person has in hand in the folder shown, without the window:
// the file browser, the files chosen, the texts as they stand, and the
// folder's page as it was last seen on disk. The window reports what the
// person does (texts typed, rows chosen) and asks for moves; the session
// runs the steps a move needs and ends each move with one Change, which
// the window applies to its controls.
//
// A move goes: the browser reads the folder and shows it (shown()); then,
// unless the move was cancelled, the folder's page is looked at as a step
// of its own, as a share may take its time; then what a drop asked for is
// chosen; then settled() says what changed. The rules it keeps:
// - Another folder whose page is ours shows that page: its texts and its
//   files that are still there, in its order, whatever was typed for
//   another folder. A folder without one shows the person's own texts, as
//   last typed where no page's texts stood (the start texts at first).
// - The same folder again (a return to the window, F5): where its page
//   changed on disk, by a script, another window or another user, and the
//   person changed nothing since it was seen, it is taken back again.
//   Where the person did, the page seen stays what a Go is held to, and
//   the Go asks (see GoRequest::seen).
// - What a Go wrote is the page seen: the return after it takes nothing
//   back, and reads no page whose file stands as written.

#include "filebrowser.h"
#include "gorequest.h"
#include "pageondisk.h"

#include <QByteArray>
#include <QItemSelection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class FileNameListModel;
class StepFollowing;

class FolderSession : public QObject
{
    Q_OBJECT

public:
    struct Texts
    {
        QString headline;
        QString subline; // as typed: its line breaks LF

        friend bool operator==(const Texts &, const Texts &) = default;
    };

    // What the window's file list selects once a move has settled.
    enum class Selection {
        Kept, // as it is
        Cleared, // nothing, quietly
        Chosen, // the files chosen, quietly
    };

    // What a move, or a page taken from disk, changed, for the window.
    struct Change
    {
        StepEnd end = StepEnd::Done;
        std::optional<Failure> failure; // to show
        std::optional<Texts> texts; // to show, where they changed
        Selection selection = Selection::Kept;
        QStringList told; // for a screen reader, in their order
    };

    // `keepHidden`, `steps`: see FileBrowser; `startTexts`: the fields' at
    // the start.
    FolderSession(FileBrowser::VolumeLister listVolumes, DirectoryReading::HiddenNameFilter keepHidden,
                  StepFollowing &steps, const Texts &startTexts, QObject *parent = nullptr);

    FileBrowser *browser() const { return m_browser; }
    FileNameListModel *chosen() const { return m_chosen; }
    const Texts &texts() const { return m_texts; }
    // The page as last seen in the folder shown; none before it was seen.
    const std::optional<PageOnDisk> &pageSeen() const { return m_seen; }

    // The moves, as FileBrowser's: each returns whether it started, and so
    // whether settled() follows. A file `asked` for at the start is shown
    // in its folder, chosen.
    bool start(const QByteArray &home, const QByteArray &asked = {});
    bool enter(const QByteArray &path);
    bool enterParent();
    bool enterVolume(int index);
    bool refresh();
    bool refreshUnlessHanging();
    // Paths dropped onto the window: the first decides. A folder opens; a
    // file opens its folder, with it and the files dropped with it from
    // that folder chosen beside those chosen; in the folder shown, the list
    // is read again first, as F5 does.
    bool drop(const QList<QByteArray> &paths);

    // The person typed: the texts as the fields now hold them.
    void typed(const Texts &texts);
    // The person chose the rows `selection` of the file list.
    void chooseRows(const QItemSelection &selection);
    // The rows of the file list that hold the files chosen.
    QItemSelection chosenRows() const;

    // A Go of what the session holds, held to the page seen.
    GoRequest goRequest() const;
    // A Go wrote `written` into the folder shown.
    void wrote(const PageOnDisk &written);
    // The person answered a Go held up by `found`, the page there now:
    // written over it is, from now on, what the page seen was.
    void writeOver(const PageOnDisk &found);
    // The same, but the page is taken back as it is on disk now (it may
    // have changed again while the person was asked), where it is ours;
    // a step, as a move is: returns whether it started, and so whether
    // settled() follows. Where it is no page of ours now, nothing is taken
    // and the failure says so.
    bool takeBackFromDisk();

signals:
    // The browser's lists show a directory, as `how` says.
    void shown(FileBrowser::Shown how);
    // A move ended, with the steps after it, or a page was taken back.
    void settled(const FolderSession::Change &change);

private:
    void showDirectory(FileBrowser::Shown how);
    void moveEnded(const FileBrowser::MoveEnd &how);
    bool lookAtPage(const std::optional<PageOnDisk> &known,
                    std::function<void(const StepOutcome<PageOnDisk> &)> looked);
    void pageLookedAt(const PageOnDisk &now, bool another);
    bool takeBackPage(const PageOnDisk &page);
    void showOwnTexts();
    void chooseDropped();
    void settle();

    FileBrowser *m_browser;
    FileNameListModel *m_chosen;
    StepFollowing &m_steps;
    Texts m_texts;
    Texts m_ownTexts; // as the person last typed them, where no page's stood
    bool m_textsFromPage = false; // m_texts came from the folder's page, maybe typed over since
    std::optional<PageOnDisk> m_seen;
    bool m_changedSinceSeen = false; // a text typed or the choice changed
    // The files chosen were chosen by the session, from a page or a drop,
    // and the person has not chosen otherwise since: a reading of the
    // folder again selects them again.
    bool m_chosenForThePerson = false;
    bool m_showedAnother = false; // by the move under way
    struct Drop
    {
        QByteArray path;
        QList<QByteArray> names; // dropped with it from its folder
    };
    std::optional<Drop> m_drop;
    // Lookups of a folder's page that were cancelled, by folder, until
    // their threads end: a page that hangs is not asked again meanwhile.
    QList<std::pair<QByteArray, StepWatch>> m_unansweredPages;
    Change m_change; // of the move under way
};
