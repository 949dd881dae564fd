#include "unit1.h"

#include "accessiblecontrols.h"
#include "announcer.h"
#include "busycursor.h"
#include "chosenfiles.h"
#include "codelinesmodel.h"
#include "codeview.h"
#include "directoryitemdelegate.h"
#include "directorylistview.h"
#include "directorypath.h"
#include "directorylisting.h"
#include "directorylistmodel.h"
#include "failuretext.h"
#include "filebrowser.h"
#include "filenamelistmodel.h"
#include "focusring.h"
#include "form1design.h"
#include "keyrules.h"
#include "linebreaks.h"
#include "pagefile.h"
#include "pagegivenback.h"
#include "pagereading.h"
#include "paragraphbreak.h"
#include "publish.h"
#include "stepdialog.h"
#include "sublineedit.h"
#include "tabpage.h"
#include "textlimit.h"
#include "textlimitvalidator.h"
#include "version.h"
#include "visibletext.h"
#include "windowplacement.h"
#include "wording.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>

#include <limits>

namespace {

QFont DesignFont(int pointSize)
{
    QFont font(QStringLiteral("MS Sans Serif"), pointSize);
    font.setStyleHint(QFont::SansSerif); // where that face is missing
    return font;
}

template<typename Widget>
Widget *Create(QWidget *parent, const char *name)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

template<typename List = QListView>
List *CreateList(QWidget *parent, const char *name, QAbstractItemModel *model)
{
    auto *list = Create<List>(parent, name);
    list->setModel(model);
    list->setUniformItemSizes(true); // lists of 100,000 rows stay quick
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

// A tab page that scrolls, both ways, where the window is smaller than
// designed: on a small screen every control can still be reached.
QWidget *CreatePage(QTabWidget *tabs, const char *name)
{
    auto *area = new QScrollArea(tabs);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus); // Tab goes from the tab bar to the controls
    area->setWidgetResizable(true);
    auto *page = Create<TabPage>(area, name);
    area->setWidget(page);
    tabs->addTab(area, QString());
    return page;
}

} // namespace

TForm1::TForm1(Desktop desktop, QWidget *parent)
    : QWidget(parent)
    , m_desktop(std::move(desktop))
    , m_steps(new StepDialog(this))
    // Keeps what a killed Go left, for the next Go to remove.
    , m_browser(new FileBrowser(m_desktop.listVolumes, IsPageLeftover, *m_steps, this))
    , m_chosen(new FileNameListModel(this))
    , m_code(new CodeLinesModel(this))
    , m_announcer(new Announcer(this))
{
    InstallAccessibleControls();
    setObjectName(QStringLiteral("Form1"));
    setFont(DesignFont(8));
    createComponents();
    setTabOrder();
    placeOnScreen();
    m_focusRing = new FocusRing(this);
    m_focusRing->follow(PageControl1->tabBar());

    connect(m_browser, &FileBrowser::directoryShown, this, &TForm1::showDirectory);
    connect(m_browser, &FileBrowser::moveEnded, this, &TForm1::moveEnded);
    connect(dir, &QListView::doubleClicked, this, &TForm1::dirOpen);
    connect(dir, &DirectoryListView::openRequested, this, &TForm1::dirOpen);
    dir->installEventFilter(this);
    connect(DriveComboBox1, &QComboBox::activated, this, &TForm1::DriveComboBox1Change);
    connect(files->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Rows that a move takes out of `files` leave the chosen files as
        // they are: showDirectory() decides, once the lists are shown.
        if (m_selectingByProgram || m_state != State::Idle)
            return;
        // Moving the selection along is not news; a change in the count is.
        const qsizetype before = m_chosen->rowCount();
        m_chosenForThePerson = false;
        filesClick();
        if (m_chosen->rowCount() != before)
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
    connect(headline, &QLineEdit::textEdited, this, [this] { m_headlineTyped = !m_takingBack; });
    connect(subline->document(), &QTextDocument::contentsChanged, this, [this] {
        if (!m_takingBack)
            m_sublineTyped = true;
    });
    // A folder dropped anywhere onto the window opens it, and a file its
    // folder, with the file chosen; the text fields take other drops.
    setAcceptDrops(true);
    headline->installEventFilter(this);
    subline->viewport()->installEventFilter(this);
    // F5 reads the file list again, as a return to the window does; asked
    // for, it asks a share that has not answered yet once more.
    connect(new QShortcut(QKeySequence::Refresh, this), &QShortcut::activated, this,
            [this] { startMove([this] { return m_browser->refresh(); }); });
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

void TForm1::createComponents()
{
    PageControl1 = Create<QTabWidget>(this, "PageControl1");
    TabSheet1 = CreatePage(PageControl1, "TabSheet1");
    GroupBox3 = Create<QGroupBox>(TabSheet1, "GroupBox3");
    dir = CreateList<DirectoryListView>(GroupBox3, "dir", m_browser->directories());
    files = CreateList(GroupBox3, "files", m_browser->files());
    DriveComboBox1 = Create<QComboBox>(GroupBox3, "DriveComboBox1");
    Button1 = Create<QPushButton>(GroupBox3, "Button1");
    GroupBox1 = Create<QGroupBox>(TabSheet1, "GroupBox1");
    auswahl = CreateList(GroupBox1, "auswahl", m_chosen);
    go = Create<QPushButton>(TabSheet1, "go");
    GroupBox2 = Create<QGroupBox>(TabSheet1, "GroupBox2");
    headline = Create<QLineEdit>(GroupBox2, "headline");
    GroupBox4 = Create<QGroupBox>(TabSheet1, "GroupBox4");
    subline = Create<SublineEdit>(GroupBox4, "subline");
    absatz = Create<QPushButton>(GroupBox4, "absatz");
    TabSheet2 = CreatePage(PageControl1, "TabSheet2");
    html = Create<CodeView>(TabSheet2, "html");
    ApplyDesign(this, form1DesignSize, Form1Design());

    // What the design table does not say.
    dir->setItemDelegate(new DirectoryItemDelegate(dir));
    dir->setIconSize({14, 14});
    files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Button1->setAutoDefault(true); // a focused button takes Enter itself
    absatz->setAutoDefault(true);
    QFont goFont = DesignFont(14);
    goFont.setBold(true);
    go->setFont(goFont);
    // Not auto-default: such a button gives up the default look for good
    // once it loses the focus.
    go->setAutoDefault(false);
    go->setDefault(true);
    go->setEnabled(false);
    headline->setText(QStringLiteral("Seitenüberschrift"));
    // Nothing pasted is cut: a text too long is refused whole, with a notice.
    headline->setMaxLength(std::numeric_limits<int>::max());
    headline->setValidator(new TextLimitValidator(headline));
    subline->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    subline->setTabChangesFocus(true);
    subline->keepFreeAtBottom(absatz->height());
    html->setModel(m_code);
}

// The designed size and place (the frame's top left at 187, 206) where the
// screen allows; window managers that place windows themselves, and every
// Wayland compositor, may put it elsewhere.
void TForm1::placeOnScreen()
{
    const QMargins frame = ExpectedFrame(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QRect client = WindowPlacement(screen()->availableGeometry(), QRect(QPoint(), form1DesignSize),
                                         {187, 206}, frame);
    resize(client.size());
    move(client.topLeft() - QPoint(frame.left(), frame.top()));
}

// One loop from the tab bar through the controls of both pages and back;
// Tab skips the page that is not shown. The tab widget hands its focus on
// to its tab bar, so the loop runs through the bar itself.
void TForm1::setTabOrder()
{
    QWidget *tabBar = PageControl1->tabBar();
    const QList<QWidget *> order{tabBar, dir,      files,    DriveComboBox1, Button1, auswahl,
                                 go,     headline, subline,  absatz,         html,    tabBar};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    tabBar->setFocus();
}

void TForm1::FormCreate()
{
    // Before the first reading, whose dialog takes the window's title.
    setWindowTitle(QStringLiteral("Pomadux " POMADUX_VERSION));
    // Pomadux starts in the user's home, or where it was asked to.
    startMove([this] {
        const QByteArray home = m_desktop.homeDirectory();
        return m_desktop.startFolder.isEmpty() ? m_browser->start(home)
                                               : m_browser->startIn(m_desktop.startFolder, home);
    });

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    RefreshFileList();
            });
}

void TForm1::RefreshFileList()
{
    startMove([this] { return m_browser->refreshUnlessHanging(); });
}

void TForm1::filesClick()
{
    const QList<QByteArray> &names = m_browser->files()->names();
    QList<bool> selected(names.size(), false);
    for (const QItemSelectionRange &range : files->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            selected[row] = true;
    }
    m_chosen->setNames(CollectChosenFiles(names, selected));
    setGoEnabled(m_chosen->rowCount() > 0);
    auswahl->setAccessibleName(ChosenListName(GroupBox1->title(), m_chosen->rowCount()));
}

// Says how many files are chosen.
void TForm1::announceChosen()
{
    m_announcer->announce(ChosenAnnouncement(m_chosen->rowCount()));
}

void TForm1::Button1Click()
{
    runHandler([this] {
        m_selectingByProgram = true;
        files->selectAll();
        m_selectingByProgram = false;
        m_chosenForThePerson = false;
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
    const GoRequest request{headline->text(), LfFromDocument(subline->document()->toRawText()),
                            m_chosen->names(), m_browser->shownFolder()};
    const auto step = std::make_shared<PublishStep>(request);
    enterStep();
    m_steps->follow(
            step->task(), [step](bool cancelRefused) { return step->state(cancelRefused); }, this,
            [this, step, files = request.names.size(), folder = request.folder.path] {
                leaveStep(Caught([&] { goEnded(*step, files, folder); }));
            });
}

// The rest of a Go, once its step has ended.
void TForm1::goEnded(PublishStep &step, qsizetype files, const QByteArray &folder)
{
    const StepOutcome<QUrl> outcome = step.task().outcome();
    if (outcome.end == StepEnd::Cancelled)
        return;
    // Ended, so the lines are the window's now; a page made but not
    // written is shown all the same.
    if (PageLines lines = step.takeLines(); lines.size() > 0)
        m_code->rebuild([&lines](PageLines &shown) { shown = std::move(lines); });
    if (outcome.end == StepEnd::Failed)
        throw Failed(*outcome.failure);
    m_toAnnounce << PageWrittenAnnouncement(files, ShownName(folder));
    m_browser->noteWritten(pageFileName);
    // No path leads to the folder any more: the browser would show
    // whatever its old path leads to now, or nothing.
    if (outcome.result->isEmpty())
        throw Failed(Failure::Kind::PageNotOpened, folder);
    // Closed while the page was put in place: written, but nothing opens.
    if (m_state != State::ClosingAfterStep)
        m_desktop.openPage(*outcome.result);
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
    startMove([this, path] { return m_browser->enter(path); });
}

void TForm1::DriveComboBox1Change(int index)
{
    startMove([this, index] { return m_browser->enterVolume(index); });
}

namespace {

// The local paths a drop brings, as the bytes of their names; a file URL
// of another host names no file here.
QList<QByteArray> DroppedPaths(const QMimeData *data)
{
    QList<QByteArray> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        // The encoded path keeps bytes that are not UTF-8 as they are.
        if (url.isLocalFile() && (url.host().isEmpty() || url.host() == u"localhost"))
            paths << NormalizedPath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    }
    return paths;
}

} // namespace

// Takes a drag of files or folders from anywhere on the window; true where
// it did, and the event is done with.
bool TForm1::dropped(QDropEvent *event)
{
    const QList<QByteArray> paths = DroppedPaths(event->mimeData());
    if (paths.isEmpty() || m_state != State::Idle)
        return false;
    event->acceptProposedAction();
    if (event->type() != QEvent::Drop)
        return true;
    // The first one decides: a folder opens, a file opens its folder with
    // it and the files dropped with it chosen.
    Drop drop{paths.first(), {}};
    for (const QByteArray &path : paths) {
        if (ParentPath(path) == ParentPath(drop.path))
            drop.names << LastPathPart(path);
    }
    m_drop = drop;
    if (drop.path == m_browser->directory() || ParentPath(drop.path) == m_browser->directory()) {
        // Nothing to open: the files are chosen where they are, as they are
        // now (the list is read again first, as F5 does).
        startMove([this] { return m_browser->refresh(); });
        return true;
    }
    startMove([this, path = drop.path] { return m_browser->enterOrAbove(path); });
    return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    dropped(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent *event)
{
    dropped(event);
}

void TForm1::dropEvent(QDropEvent *event)
{
    dropped(event);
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

void TForm1::keyPressEvent(QKeyEvent *event)
{
    // "Go!" is the window's default button: Enter that no control claimed
    // presses it, but only while it can be pressed and is in sight.
    if (IsEnterKey(event->key())
        && WhereEnterGoes(focusRole(focusWidget()), go->isEnabled(), event->modifiers()) == EnterTarget::Go
        && go->isEnabled() && go->isVisible()) {
        go->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == headline || watched == subline->viewport())
        && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove
            || event->type() == QEvent::Drop)
        && dropped(static_cast<QDropEvent *>(event)))
        return true;
    // In the directory list Enter opens the entry where "Go!" does not take
    // it; otherwise the list passes it on to the window. The keys of file
    // managers open folders whatever state "Go!" is in.
    if (watched == dir && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const DirectoryKey directoryKey = DirectoryKeyOf(key->key(), key->modifiers());
        if ((IsEnterKey(key->key())
             && WhereEnterGoes(FocusRole::DirectoryList, go->isEnabled(), key->modifiers())
                        == EnterTarget::DirectoryEntry)
            || directoryKey == DirectoryKey::OpenEntry) {
            dirOpen(dir->currentIndex());
            return true;
        }
        if (directoryKey == DirectoryKey::ParentEntry) {
            startMove([this] { return m_browser->enterParent(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// "Go!" looks like the default button exactly while Enter would press it.
void TForm1::showWhetherEnterPressesGo(QWidget *focus)
{
    go->setDefault(WhereEnterGoes(focusRole(focus), go->isEnabled(), Qt::NoModifier) == EnterTarget::Go);
}

// In the directory list whether Enter presses "Go!" depends on whether it
// can be pressed, which a folder opened from there changes.
void TForm1::setGoEnabled(bool enabled)
{
    go->setEnabled(enabled);
    showWhetherEnterPressesGo(focusWidget());
}

FocusRole TForm1::focusRole(const QWidget *focus) const
{
    if (focus == dir)
        return FocusRole::DirectoryList;
    if (focus == subline)
        return FocusRole::Subline;
    if (qobject_cast<const QPushButton *>(focus) && focus != go)
        return FocusRole::OtherButton;
    return FocusRole::Other;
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

void TForm1::moveEnded(const FileBrowser::MoveEnd &how)
{
    // A volume chosen but not entered: the chooser goes back to the
    // volume of the directory shown.
    if (how.end != StepEnd::Done && DriveComboBox1->currentIndex() != m_browser->currentVolume())
        showVolumes();
    std::optional<Failure> failure = how.failure;
    // A file dropped is no folder to open: its folder is shown instead.
    if (failure && m_drop && failure->kind == Failure::Kind::FolderUnreadable
        && failure->error == ENOTDIR && failure->path == m_drop->path)
        failure.reset();
    if (std::exchange(m_showedAnother, false) && how.end != StepEnd::Cancelled
        && readPageBack(failure))
        return;
    leaveStep(failure ? failure : Caught([this] { chooseDropped(); }));
}

// A folder opened may hold a page of ours, whose texts and files are taken
// back (see takeBack()); it is read as a step of its own, as a share may
// take its time, but not again while an earlier reading of it still waits
// for its share. `failure` is the move's, shown once the page was read.
// Returns whether the reading started.
bool TForm1::readPageBack(const std::optional<Failure> &failure)
{
    const ShownFolder shown = m_browser->shownFolder();
    m_unansweredPages.removeIf([](const auto &reading) { return reading.second.ended(); });
    const bool hanging = std::any_of(m_unansweredPages.cbegin(), m_unansweredPages.cend(),
                                     [&](const auto &reading) { return reading.first == shown.path; });
    if (!shown.open || hanging)
        return false;
    const auto task = std::make_shared<StepTask<std::optional<PageContents>>>(
            [folder = shown.open](StepControl &control) {
                return ReadBackPageOf(folder->fd(), control.stopToken());
            });
    m_steps->follow(
            *task, [name = ShownName(shown.path)](bool) { return StepState{FolderBeingReadText(name)}; },
            this, [this, task, failure, path = shown.path] {
                const StepOutcome<std::optional<PageContents>> outcome = task->outcome();
                if (outcome.end == StepEnd::Cancelled)
                    m_unansweredPages.append({path, task->watch()});
                std::optional<Failure> caught = Caught([&] {
                    if (outcome.end == StepEnd::Done && *outcome.result)
                        takeBack(**outcome.result);
                    chooseDropped();
                });
                // A page that may be ours could not be read: the person is
                // told that nothing was taken.
                if (!caught && outcome.failure) {
                    caught = outcome.failure;
                    caught->readingBack = true;
                }
                leaveStep(failure ? failure : caught);
            });
    return true;
}

// The texts of the folder's page, where the person typed none since the
// start or since texts were last taken, and its files that are still
// there, chosen in the page's order: one more file and "Go!" update it.
// What is typed while the page is read counts as typed.
void TForm1::takeBack(const PageContents &page)
{
    const std::optional<PageGivenBack> back = GivenBack(page, m_browser->files()->names());
    // No page of ours: the fields would refuse the texts, or change them.
    if (!back)
        return;
    const PageGivenBack &texts = *back;
    {
        const QScopedValueRollback takingBack(m_takingBack, true);
        if (!m_headlineTyped && !m_steps->holdsKeysFor(headline) && headline->text() != texts.headline) {
            headline->selectAll();
            headline->insert(texts.headline); // so that Ctrl+Z gives the old one back
        }
        if (!m_sublineTyped && !m_steps->holdsKeysFor(subline)
            && LfFromDocument(subline->document()->toRawText()) != texts.subline) {
            QTextCursor cursor(subline->document());
            cursor.select(QTextCursor::Document);
            cursor.insertText(texts.subline);
        }
    }
    choose(texts.names);
    m_chosen->setNames(texts.names); // in the page's order, not the list's
    auswahl->setAccessibleName(ChosenListName(GroupBox1->title(), m_chosen->rowCount()));
    m_toAnnounce << PageTakenBackAnnouncement(m_chosen->rowCount());
}

// Files dropped from the folder now shown are chosen, beside those chosen.
void TForm1::chooseDropped()
{
    const std::optional<Drop> drop = std::exchange(m_drop, std::nullopt);
    if (!drop || drop->names.isEmpty() || ParentPath(drop->path) != m_browser->directory())
        return;
    const qsizetype before = m_chosen->rowCount();
    choose(m_chosen->names() + drop->names);
    filesClick();
    if (m_chosen->rowCount() != before)
        m_toAnnounce << ChosenAnnouncement(m_chosen->rowCount());
}

// Selects the rows of `names` in `files`, quietly, as chosen for the
// person: a reading of the folder again selects them again, until the
// person chooses otherwise.
void TForm1::choose(const QList<QByteArray> &names)
{
    const QList<QByteArray> &shown = m_browser->files()->names();
    const QSet<QByteArray> wanted(names.cbegin(), names.cend());
    // One range for each run of rows: a range for each of 100,000 rows
    // makes every click in the list take over half a second.
    QItemSelection selection;
    for (int row = 0; row < shown.size(); ++row) {
        if (!wanted.contains(shown.at(row)))
            continue;
        int last = row;
        while (last + 1 < shown.size() && wanted.contains(shown.at(last + 1)))
            ++last;
        selection.select(m_browser->files()->index(row), m_browser->files()->index(last));
        row = last;
    }
    const QScopedValueRollback selectingByProgram(m_selectingByProgram, true);
    files->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    setGoEnabled(!names.isEmpty());
    m_chosenForThePerson = true;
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
    m_showedAnother = m_showedAnother || how != FileBrowser::Shown::Again;
    const DirectoryListModel *directories = m_browser->directories();
    dir->setCurrentIndex(directories->index(directories->currentRow()));
    showVolumes();
    // What a look at the lists tells: another folder, and how full it is.
    // The first one, at start-up, goes with the window's own announcement.
    if (how == FileBrowser::Shown::Another) {
        m_toAnnounce << FolderOpenedAnnouncement(ShownName(LastPathPart(m_browser->directory())),
                                                 m_browser->files()->rowCount());
    }
    // What was chosen in another folder would only give broken links here.
    if (how != FileBrowser::Shown::Again) {
        m_chosenForThePerson = false;
        filesClick();
        return;
    }
    // The same folder, shown anew: what was chosen stays. Nothing is
    // selected in it, but what a page's or a drop's choice selected, which
    // the person has not changed: one more file is one Ctrl+click.
    if (m_chosenForThePerson) {
        choose(m_chosen->names());
        return;
    }
    // Quietly, as a model that is reset clears it: the models may have
    // kept their rows.
    files->selectionModel()->reset();
    files->viewport()->update();
}

void TForm1::showVolumes()
{
    DriveComboBox1->clear();
    for (const QByteArray &volume : m_browser->volumes())
        DriveComboBox1->addItem(ShownName(volume));
    DriveComboBox1->setCurrentIndex(m_browser->currentVolume());
}
