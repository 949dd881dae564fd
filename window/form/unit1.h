#pragma once

// The program's one window: the tab "Dateiauswahl" with the file browser,
// the chosen files, the texts and "Go!", and the tab "HTML-Code" with the
// page last made. The window builds its controls from its design, wires
// their signals to its handlers and shows every error that leaves a
// handler; the rules it follows live in the session, page, browse, keys
// and text libraries.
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
// screen reader that the page was written, the session takes it as the
// page seen and the Desktop opens it (and says where it could not);
// held, as the page changed on disk since it was read, the person is
// asked (askAboutChangedPage()); failed, the code view takes the lines
// (where they were made) and reportError() shows FailureText() of what
// failed; cancelled, nothing.
//
// A double-click in `dir` runs dirOpen(), which asks the FolderSession
// (session/) to enter the row's path; the session's FileBrowser reads the
// directory as a step, followed by the same StepDialog, and returns. Once
// the reading has ended the browser holds the directory open, makes it the
// working directory and fills the list models; the session says so by
// shown(), which runs showDirectory(): the directory list and the volume
// chooser follow. The session then looks at the folder's page as a step of
// its own, takes it back where it is ours, chooses what a drop asked for
// and ends the move with settled(): sessionSettled() applies its Change to
// the fields and lists, tells a screen reader and shows what failed. What
// the person types and chooses goes to the session (textsTyped(),
// filesClick()), which keeps the texts as they stand.
//
// The files are in form1components.cpp (the controls from the design),
// form1keys.cpp (Enter, "Go!" as the default button, the directory list's
// keys) and form1drops.cpp (what is dragged onto the window).

#include "desktop.h"
#include "failure.h"
#include "filebrowser.h"
#include "foldersession.h"
#include "keyrules.h"

#include <QMargins>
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
    void moveEvent(QMoveEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createComponents();
    void placeOnScreen(std::optional<QMargins> frame = std::nullopt);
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

    bool goEnded(PublishStep &step, qsizetype files, const QByteArray &folder);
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
    bool m_placedInItsFrame = false; // see moveEvent()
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
