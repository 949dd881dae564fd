#include "unit1.h"

#include "accessiblecontrols.h"
#include "announcer.h"
#include "busycursor.h"
#include "codelinesmodel.h"
#include "codeview.h"
#include "directorylistview.h"
#include "directorylistmodel.h"
#include "failuretext.h"
#include "filebrowser.h"
#include "filenamelistmodel.h"
#include "focusring.h"
#include "linebreaks.h"
#include "paragraphbreak.h"
#include "publish.h"
#include "stepdialog.h"
#include "sublineedit.h"
#include "textlimitvalidator.h"
#include "version.h"
#include "visibletext.h"
#include "wording.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>

TForm1::TForm1(Desktop desktop, QWidget *parent)
    : QWidget(parent)
    , m_desktop(std::move(desktop))
    , m_steps(new StepDialog(this))
    // Keeps what a killed Go left, for the next Go to remove.
    , m_session(new FolderSession(m_desktop.listVolumes, IsPageLeftover, *m_steps,
                                  {QStringLiteral("Seitenüberschrift"), {}}, this))
    , m_browser(m_session->browser())
    , m_code(new CodeLinesModel(this))
    , m_announcer(new Announcer(this))
{
    InstallAccessibleControls();
    setObjectName(QStringLiteral("Form1"));
    createComponents();
    setTabOrder();
    placeOnScreen();
    m_focusRing = new FocusRing(this);
    m_focusRing->follow(PageControl1->tabBar());

    connect(m_session, &FolderSession::shown, this, &TForm1::showDirectory);
    connect(m_session, &FolderSession::settled, this, &TForm1::sessionSettled);
    connect(dir, &QListView::doubleClicked, this, &TForm1::dirOpen);
    connect(dir, &DirectoryListView::openRequested, this, &TForm1::dirOpen);
    dir->installEventFilter(this);
    connect(DriveComboBox1, &QComboBox::activated, this, &TForm1::DriveComboBox1Change);
    connect(files->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Rows that a move takes out of `files` leave the chosen files as
        // they are: showDirectory() decides, once the lists are shown.
        if (m_applying || m_state != State::Idle)
            return;
        // Moving the selection along is not news; a change in the count is.
        const qsizetype before = m_session->chosen()->rowCount();
        filesClick();
        if (m_session->chosen()->rowCount() != before)
            announceChosen();
    });
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(go, &QPushButton::clicked, this, &TForm1::goClick);
    connect(absatz, &QPushButton::clicked, this, &TForm1::absatzClick);
    connect(headline, &QLineEdit::inputRejected, this, [this] {
        const auto *validator = static_cast<const TextLimitValidator *>(headline->validator());
        reportError(Failure::TextRefusedIn(PageTextField::Headline, validator->lastRefusal()));
    });
    connect(subline, &SublineEdit::inputRejected, this, [this](TextRefusal why) {
        reportError(Failure::TextRefusedIn(PageTextField::Subline, why));
    });
    // Undo and redo included: the session knows the texts as they stand.
    connect(headline, &QLineEdit::textChanged, this, &TForm1::textsTyped);
    connect(subline->document(), &QTextDocument::contentsChanged, this, &TForm1::textsTyped);
    // A folder dropped anywhere onto the window opens it, and a file its
    // folder, with the file chosen; the text fields take other drops.
    setAcceptDrops(true);
    headline->installEventFilter(this);
    subline->viewport()->installEventFilter(this);
    // F5 reads the file list again, as a return to the window does; asked
    // for, it asks a share that has not answered yet once more.
    connect(new QShortcut(QKeySequence::Refresh, this), &QShortcut::activated, this,
            [this] { startMove([this] { return m_session->refresh(); }); });
    // Ctrl+A and Ctrl+C take the code on "HTML-Code" wherever the focus is
    // there: the code view's own keys are the tab bar's too while it shows.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        QTabBar *tabBar = PageControl1->tabBar();
        for (QAction *action : html->actions()) {
            if (PageControl1->currentWidget()->isAncestorOf(html))
                tabBar->addAction(action);
            else
                tabBar->removeAction(action);
        }
    });
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) {
                showWhetherEnterPressesGo(now);
                m_focusRing->follow(now);
            });

    FormCreate();
}

TForm1::~TForm1()
{
    // Controls lose their focus while the window is taken apart; by then it
    // is no TForm1 any more.
    disconnect(qApp, nullptr, this, nullptr);
}

void TForm1::FormCreate()
{
    // Before the first reading, whose dialog takes the window's title.
    setWindowTitle(QStringLiteral("Pomadux " POMADUX_VERSION));
    // Pomadux starts in the user's home, or where it was asked to.
    startMove([this] {
        const QByteArray home = m_desktop.homeDirectory();
        return m_session->start(home, m_desktop.startFolder);
    });

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    RefreshFileList();
            });
}

void TForm1::RefreshFileList()
{
    startMove([this] { return m_session->refreshUnlessHanging(); });
}

void TForm1::filesClick()
{
    m_session->chooseRows(files->selectionModel()->selection());
    const qsizetype chosen = m_session->chosen()->rowCount();
    setGoEnabled(chosen > 0);
    auswahl->setAccessibleName(ChosenListName(GroupBox1->title(), chosen));
}

// Says how many files are chosen.
void TForm1::announceChosen()
{
    m_announcer->announce(ChosenAnnouncement(m_session->chosen()->rowCount()));
}

void TForm1::Button1Click()
{
    runHandler([this] {
        {
            const QScopedValueRollback applying(m_applying, true);
            files->selectAll();
        }
        filesClick();
        // Whatever was chosen before: the button was pressed, so it answers.
        announceChosen();
    });
}

void TForm1::goClick()
{
    if (m_state != State::Idle)
        return;
    // The page is made and written in the folder shown now, off the
    // window's thread.
    // What the window shows is what Go writes.
    GoRequest request = m_session->goRequest();
    request.headline = headline->text();
    request.subline = LfFromDocument(subline->document()->toRawText());
    const auto step = std::make_shared<PublishStep>(request);
    enterStep();
    m_steps->follow(
            step->task(), [step](bool cancelRefused) { return step->state(cancelRefused); }, this,
            [this, step, files = request.names.size(), folder = request.folder.path] {
                bool held = false;
                leaveStep(Caught([&] { held = goEnded(*step, files, folder); }));
                if (held && m_state == State::Idle)
                    askAboutChangedPage(step->pages().found);
            });
}

// The rest of a Go, once its step has ended. Returns whether it was held,
// as the page changed on disk since it was read: the person decides, once
// the window takes input again.
bool TForm1::goEnded(PublishStep &step, qsizetype files, const QByteArray &folder)
{
    const StepOutcome<QUrl> outcome = step.task().outcome();
    if (outcome.end == StepEnd::Cancelled) {
        m_toAnnounce << GoCancelledAnnouncement();
        return false;
    }
    // Ended, so the lines are the window's now; a page made but not
    // written is shown all the same.
    if (PageLines lines = step.takeLines(); lines.size() > 0)
        m_code->rebuild([&lines](PageLines &shown) { shown = std::move(lines); });
    if (outcome.end == StepEnd::Failed && outcome.failure->kind == Failure::Kind::PageChangedSinceSeen)
        return true;
    if (outcome.end == StepEnd::Failed)
        throw Failed(*outcome.failure);
    m_session->wrote(step.pages().written);
    m_toAnnounce << PageWrittenAnnouncement(files, ShownName(folder));
    m_browser->noteWritten(pageFileName);
    // No path leads to the folder any more: the browser would show
    // whatever its old path leads to now, or nothing.
    if (outcome.result->isEmpty())
        throw Failed(Failure::Kind::PageNotOpened, folder);
    // Closed while the page was put in place: written, but nothing opens.
    if (m_state == State::ClosingAfterStep)
        return false;
    const QUrl page = *outcome.result;
    m_desktop.openPage(page, this, [this, page](int error, int exitStatus) {
        Failure notOpened{Failure::Kind::BrowserNotStarted,
                          QByteArray::fromPercentEncoding(page.path(QUrl::FullyEncoded).toLatin1())};
        notOpened.error = error;
        notOpened.exitStatus = exitStatus;
        m_announcer->announce(FailureText(notOpened));
        reportError(notOpened);
    });
    return false;
}

void TForm1::absatzClick()
{
    // "<br />" and a line break, as any other input: not past the limit.
    if (!subline->takes(QStringLiteral("<br />\n"), false))
        return;
    const TextWithCaret result = InsertParagraphBreakInLfText(
            LfFromDocument(subline->document()->toRawText()), subline->textCursor().selectionStart());

    // Through a cursor rather than setPlainText(), so that undo still works.
    QTextCursor cursor(subline->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(result.text);

    subline->setFocus();
    QTextCursor caret = subline->textCursor();
    caret.setPosition(int(result.caret));
    subline->setTextCursor(caret);
}

void TForm1::dirOpen(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QByteArray path = index.data(DirectoryListModel::PathRole).toByteArray();
    startMove([this, path] { return m_session->enter(path); });
}

void TForm1::DriveComboBox1Change(int index)
{
    startMove([this, index] { return m_session->enterVolume(index); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A step is cancelled first; the window closes once it ended.
    if (m_state != State::Idle) {
        m_state = State::ClosingAfterStep;
        m_steps->cancel(true);
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

std::optional<Failure> TForm1::Caught(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const StepCancelled &) {
        // Stopped by the user, who knows.
    } catch (const Failed &failed) {
        return failed.failure();
    } catch (const std::bad_alloc &) {
        return Failure{Failure::Kind::OutOfMemory};
    } catch (const std::exception &) {
        return Failure{Failure::Kind::Unexpected};
    }
    return std::nullopt;
}

void TForm1::runHandler(const std::function<void()> &handler)
{
    // While a step runs, the window takes no input; a handler that its
    // events would start (a refresh on activation) is left out too.
    if (m_state != State::Idle)
        return;
    std::optional<Failure> failure;
    {
        BusyCursor busy;
        failure = Caught(handler);
    }
    if (failure)
        reportError(*failure);
}

void TForm1::startMove(const std::function<bool()> &start)
{
    if (m_state != State::Idle)
        return;
    enterStep(); // before the move starts, which may show a folder at once
    if (!start())
        leaveStep();
}

// The session settled a move, or took a page from disk: the controls
// show what it holds now.
void TForm1::sessionSettled(const FolderSession::Change &change)
{
    // A volume chosen but not entered: the chooser goes back to the
    // volume of the directory shown.
    if (change.end != StepEnd::Done && DriveComboBox1->currentIndex() != m_browser->currentVolume())
        showVolumes();
    const std::optional<Failure> failure = Caught([&] { apply(change); });
    m_toAnnounce << change.told;
    if (m_state != State::Idle) {
        leaveStep(change.failure ? change.failure : failure);
        return;
    }
    if (const QStringList told = std::exchange(m_toAnnounce, {}); !told.isEmpty())
        m_announcer->announce(told.join(QStringLiteral(". ")));
    if (change.failure || failure)
        reportError(change.failure ? *change.failure : *failure);
}

void TForm1::apply(const FolderSession::Change &change)
{
    const QScopedValueRollback applying(m_applying, true);
    // Put in as typing would, so that Ctrl+Z gives back what was there; but
    // not into a field whose keys, typed while the step ran, are still to
    // come: typed for this folder, they win.
    if (change.texts && headline->text() != change.texts->headline && !m_steps->holdsKeysFor(headline)) {
        headline->selectAll();
        headline->insert(change.texts->headline);
    }
    if (change.texts && LfFromDocument(subline->document()->toRawText()) != change.texts->subline
        && !m_steps->holdsKeysFor(subline)) {
        QTextCursor cursor(subline->document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(change.texts->subline);
    }
    switch (change.selection) {
    case FolderSession::Selection::Kept:
        break;
    case FolderSession::Selection::Cleared:
        // Quietly, as a model that is reset clears it: the models may have
        // kept their rows.
        files->selectionModel()->reset();
        files->viewport()->update();
        break;
    case FolderSession::Selection::Chosen:
        files->selectionModel()->select(m_session->chosenRows(), QItemSelectionModel::ClearAndSelect);
        break;
    }
    const qsizetype chosen = m_session->chosen()->rowCount();
    setGoEnabled(chosen > 0);
    auswahl->setAccessibleName(ChosenListName(GroupBox1->title(), chosen));
}

void TForm1::textsTyped()
{
    if (!m_applying)
        m_session->typed({headline->text(), LfFromDocument(subline->document()->toRawText())});
}

// A Go found the folder's page changed on disk since it was read: written
// over, or taken as it is now, as the person says; Escape writes nothing.
void TForm1::askAboutChangedPage(const PageOnDisk &found)
{
    const std::optional<PageChange> change =
            m_session->pageSeen() ? ChangeBetween(*m_session->pageSeen(), found) : std::nullopt;
    if (!change)
        return;
    m_announcer->announce(PageChangedQuestion(*change));
    m_desktop.askAboutChangedPage(
            this, PageChangedQuestion(*change), found.kind == PageOnDisk::Kind::Ours,
            [this, found](ChangedPageAnswer answer) {
                if (m_state != State::Idle)
                    return;
                if (answer == ChangedPageAnswer::WriteAnyway) {
                    m_session->writeOver(found);
                    goClick();
                } else if (answer == ChangedPageAnswer::TakeFromDisk) {
                    startMove([this] { return m_session->takeBackFromDisk(); });
                }
            });
}

void TForm1::enterStep()
{
    m_state = State::Stepping;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TForm1::leaveStep(const std::optional<Failure> &failure)
{
    QGuiApplication::restoreOverrideCursor();
    // All a step has to tell, at once: one message would replace another.
    if (const QStringList told = std::exchange(m_toAnnounce, {}); !told.isEmpty())
        m_announcer->announce(told.join(QStringLiteral(". ")));
    if (m_state == State::ClosingAfterStep) {
        m_state = State::Idle;
        // A window hidden while its page was put in place ends the program
        // itself: closing a hidden window does not. At start-up, once the
        // window shows.
        QMetaObject::invokeMethod(
                this,
                [this] {
                    const bool hidden = isHidden();
                    if (close() && hidden)
                        QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        return;
    }
    m_state = State::Idle;
    if (failure)
        reportError(*failure);
}

void TForm1::reportError(const Failure &failure)
{
    m_desktop.showError(this, WithFullStop(FailureText(failure)));
}

void TForm1::showDirectory(FileBrowser::Shown how)
{
    const DirectoryListModel *directories = m_browser->directories();
    dir->setCurrentIndex(directories->index(directories->currentRow()));
    showVolumes();
    // What was chosen in another folder is gone with it.
    if (how != FileBrowser::Shown::Again)
        setGoEnabled(false);
}

void TForm1::showVolumes()
{
    DriveComboBox1->clear();
    for (const QByteArray &volume : m_browser->volumes())
        DriveComboBox1->addItem(ShownName(volume));
    DriveComboBox1->setCurrentIndex(m_browser->currentVolume());
}
