#pragma once

// The program's one window: the tab "Dateiauswahl" with the file browser,
// the chosen files, the texts and "Go!", and the tab "HTML-Code" with the
// page last made. The window builds its controls from its design, wires
// their signals to its handlers and shows every error that leaves a
// handler; the rules it follows live in the page, browse, keys and text
// libraries.
//
// A click on "Go!" runs goClick(), which reads the headline, the subline
// and the chosen names into a GoRequest and starts a PublishStep (page/):
// PublishIndexPage() on a thread of its own, in the folder the FileBrowser
// holds open. The window hands the step to its StepDialog and goes back to
// its event loop: it repaints and can be closed, but takes no other input
// until the step has ended; after half a second the dialog shows how far
// the step is and can cancel it up to its point of no return (the rename
// of the new page over the old one, or the first byte of another user's
// page rewritten in place). Once the step has ended, goEnded() shows its
// outcome: done, the code view takes the lines, the Announcer tells a
// screen reader that the page was written and the Desktop opens it;
// failed, the code view takes the lines (where they were made) and
// reportError() shows FailureText() of what failed; cancelled, nothing.
//
// A double-click in `dir` runs dirOpen(), which asks the FileBrowser
// (browse/) to enter the row's path: the browser reads the directory as a
// step, followed by the same StepDialog, and returns. Once the reading has
// ended it holds the directory open, makes it the working directory and
// fills the list models the lists show; then it tells the window by
// directoryShown(), which runs showDirectory(): the volume chooser
// follows, and for another directory a screen reader hears of it and
// filesClick() empties `auswahl`; and by moveEnded(), which leaves the
// window's busy state and shows what failed.

#include "desktop.h"
#include "failure.h"
#include "filebrowser.h"
#include "foldersession.h"
#include "keyrules.h"

#include <QWidget>

#include <functional>
#include <optional>

class Announcer;
class CodeLinesModel;
class CodeView;
class DirectoryListView;
class FileNameListModel;
class FocusRing;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListView;
class PublishStep;
struct PageContents;
class StepDialog;
class SublineEdit;
class QPushButton;
class QTabWidget;

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(Desktop desktop = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // Reads the current directory afresh, as whenever the program becomes
    // active again: new files, such as the page just made, show up (see
    // FileBrowser::refreshUnlessHanging()).
    void RefreshFileList();

    // Whether a step runs, which the window follows to its end before it
    // takes input again.
    bool stepping() const { return m_state != State::Idle; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createComponents();
    void placeOnScreen();
    void setTabOrder();
    void FormCreate();

    // Handlers
    void filesClick();
    void announceChosen();
    void Button1Click();
    void goClick();
    void absatzClick();
    void dirOpen(const QModelIndex &index);
    void DriveComboBox1Change(int index);
    bool dropped(QDropEvent *event);

    void goEnded(PublishStep &step, qsizetype files, const QByteArray &folder);
    void askAboutChangedPage(const PageOnDisk &found);
    void textsTyped();
    void sessionSettled(const FolderSession::Change &change);
    void apply(const FolderSession::Change &change);

    // What a handler throws, as a failure to show.
    static std::optional<Failure> Caught(const std::function<void()> &handler);
    // Runs a handler that starts no step with the busy cursor and shows
    // what it throws.
    void runHandler(const std::function<void()> &handler);
    // Starts a move of the browser and follows it; moveEnded() goes on.
    void startMove(const std::function<bool()> &start);
    void enterStep();
    void leaveStep(const std::optional<Failure> &failure = std::nullopt);
    void reportError(const Failure &failure);

    void showDirectory(FileBrowser::Shown how);
    void showVolumes();
    void showWhetherEnterPressesGo(QWidget *focus);
    void setGoEnabled(bool enabled);
    FocusRole focusRole(const QWidget *focus) const;

    // What the window is doing: waiting for the person; following a step,
    // whose handler goes on once it ended; or that, and closing then.
    enum class State { Idle, Stepping, ClosingAfterStep };

    Desktop m_desktop;
    State m_state = State::Idle;
    StepDialog *m_steps = nullptr; // follows every step, with its dialog
    FolderSession *m_session = nullptr;
    FileBrowser *m_browser = nullptr; // the session's
    CodeLinesModel *m_code = nullptr;
    Announcer *m_announcer = nullptr;
    FocusRing *m_focusRing = nullptr;
    // The window itself changes the controls, as the session said: the
    // person did not.
    bool m_applying = false;
    // What the step under way has to tell a screen reader, told at its end.
    QStringList m_toAnnounce;

    // The components, named as on the design.
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    DirectoryListView *dir = nullptr;
    QListView *files = nullptr;
    QComboBox *DriveComboBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QListView *auswahl = nullptr;
    QPushButton *go = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLineEdit *headline = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    SublineEdit *subline = nullptr;
    QPushButton *absatz = nullptr;
    QWidget *TabSheet2 = nullptr;
    CodeView *html = nullptr;
};
