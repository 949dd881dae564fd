#pragma once

// The program's one window: the tab "Dateiauswahl" with the file browser,
// the chosen files, the texts and "Go!", and the tab "HTML-Code" with the
// page last made. The window builds its controls from its design, wires
// their signals to its handlers and shows every error that leaves a
// handler; the rules it follows live in the page, browse, keys and text
// libraries.
//
// A click on "Go!" runs goClick(), which reads the headline, the subline
// and the chosen names and starts a PublishStep (page/): PublishIndexPage()
// on a thread of its own, in the folder the FileBrowser holds open:
// BuildIndexPageWithSizesToCome() makes the lines, SizeLookups looks the
// sizes up side by side and SavePageLines() writes index.html there, by
// descriptor, each row as soon as its size is in. The step's point of no
// return is the rename of the new page over the old one (or the first
// byte of another user's page rewritten in place): until then
// "Abbrechen" leaves everything as it was, from then on the step runs
// to its end. Meanwhile the window's StepWaiter keeps it painted and, after
// half a second, shows a dialog that can cancel it. The step's outcome
// decides what the window shows: done, the code view takes the lines, the
// Announcer tells a screen reader that the page was written and the
// Desktop opens it; failed, the code view takes the lines (where they were
// made) and reportError() shows the message; cancelled, nothing.
// A double-click in `dir` runs dirOpen(), which asks the FileBrowser
// (browse/) to enter the row's path. The browser reads the directory as a
// step (a DirectoryReading), waited for by the StepWaiter the window
// handed it at construction, holds it open, makes it the working
// directory and fills the list models the lists show; then it tells the
// window once, by directoryShown(), which runs showDirectory(): the volume
// chooser follows, and for another directory a screen reader hears of it
// and filesClick() empties `auswahl`.

#include "desktop.h"
#include "failure.h"
#include "filebrowser.h"
#include "keyrules.h"

#include <QWidget>

#include <functional>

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
class StepWaiter;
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

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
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

    // Runs a handler with the busy cursor and shows what it throws.
    void runHandler(const std::function<void()> &handler);
    void reportError(const Failure &failure);
    void reportTextRefused(PageTextField field, TextRefusal why);

    void refreshFiles(void (FileBrowser::*refresh)());
    void showDirectory(FileBrowser::Shown how);
    void showVolumes();
    void showWhetherEnterPressesGo(QWidget *focus);
    FocusRole focusRole(const QWidget *focus) const;

    Desktop m_desktop;
    StepWaiter *m_steps = nullptr; // waits for every step, with its dialog
    FileBrowser *m_browser = nullptr;
    FileNameListModel *m_chosen = nullptr;
    CodeLinesModel *m_code = nullptr;
    Announcer *m_announcer = nullptr;
    FocusRing *m_focusRing = nullptr;
    bool m_selectingByProgram = false;
    bool m_handlerRunning = false;
    bool m_closeAsked = false; // while a step ran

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
