#include "unit1.h"

#include "anchors.h"
#include "busycursor.h"
#include "chosenfiles.h"
#include "codelinesmodel.h"
#include "codeview.h"
#include "directoryitemdelegate.h"
#include "focusring.h"
#include "directorylisting.h"
#include "directorylistmodel.h"
#include "directorypath.h"
#include "filenamelistmodel.h"
#include "linebreaks.h"
#include "paragraphbreak.h"
#include "version.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <limits>

namespace {

constexpr Qt::Edges allEdges = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
constexpr Qt::Edges leftTopBottom = Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge;

// Enter without Shift, Ctrl or Alt; the keypad's Enter counts too.
bool IsPlainEnter(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

// The keys of file managers: to the parent folder, and into the folder at
// the cursor.
bool IsParentKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier)
            || (event->key() == Qt::Key_Up && event->modifiers() == Qt::AltModifier);
}

bool IsOpenKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Right && event->modifiers() == Qt::NoModifier)
            || (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier);
}

// What a screen reader says of the control.
void Describe(QWidget *widget, const QString &name, const QString &description = {})
{
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(description);
}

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

QListView *CreateList(QWidget *parent, const char *name, QAbstractItemModel *model)
{
    auto *list = Create<QListView>(parent, name);
    list->setModel(model);
    list->setUniformItemSizes(true); // lists of 100,000 rows stay quick
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

QGroupBox *CreateGroup(QWidget *parent, const char *name, const QString &title)
{
    auto *group = Create<QGroupBox>(parent, name);
    group->setTitle(title);
    return group;
}

QPushButton *CreateButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = Create<QPushButton>(parent, name);
    button->setText(caption);
    button->setAutoDefault(true); // a focused button takes Enter itself
    return button;
}

} // namespace

TForm1::TForm1(Desktop desktop, QWidget *parent)
    : QWidget(parent)
    , m_desktop(std::move(desktop))
    , m_anchors(new Anchors(this))
    , m_directories(new DirectoryListModel(this))
    , m_files(new FileNameListModel(this))
    , m_chosen(new FileNameListModel(this))
    , m_code(new CodeLinesModel(this))
{
    setObjectName(QStringLiteral("Form1"));
    setFont(DesignFont(8));
    resize(734, 500);
    setMinimumSize(734, 500);
    createComponents();
    setTabOrder();
    m_focusRing = new FocusRing(this);
    m_focusRing->follow(PageControl1->tabBar());

    connect(dir, &QListView::doubleClicked, this, &TForm1::dirOpen);
    dir->installEventFilter(this);
    connect(DriveComboBox1, &QComboBox::activated, this, &TForm1::DriveComboBox1Change);
    connect(files->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_selectingByProgram)
            filesClick();
    });
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(go, &QPushButton::clicked, this, &TForm1::goClick);
    connect(absatz, &QPushButton::clicked, this, &TForm1::absatzClick);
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
    m_anchors->setDesignSize(this, {734, 500});
    PageControl1 = Create<QTabWidget>(this, "PageControl1");
    Describe(PageControl1, QStringLiteral("Registerkarten"));
    m_anchors->place(PageControl1, {0, 0, 734, 500}, allEdges);

    TabSheet1 = Create<QWidget>(PageControl1, "TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral("Dateiauswahl"));
    Describe(TabSheet1, QStringLiteral("Registerkarte Dateiauswahl"));
    m_anchors->setGrowsWith(TabSheet1, this);

    GroupBox3 = CreateGroup(TabSheet1, "GroupBox3", QStringLiteral("Dateiauswahl"));
    Describe(GroupBox3, QStringLiteral("Gruppe Dateiauswahl: Laufwerk, Verzeichnisse, Dateien"));
    m_anchors->place(GroupBox3, {0, 0, 281, 465}, leftTopBottom);
    m_anchors->setDesignSize(GroupBox3, {281, 465});
    dir = CreateList(GroupBox3, "dir", m_directories);
    dir->setItemDelegate(new DirectoryItemDelegate(dir));
    dir->setIconSize({14, 14});
    Describe(dir, QStringLiteral("Verzeichnisse"),
             QStringLiteral("Doppelklick, Pfeil rechts oder Alt+Pfeil unten öffnet ein Verzeichnis, "
                            "Rücktaste oder Alt+Pfeil oben das übergeordnete"));
    m_anchors->place(dir, {8, 40, 263, 113});
    files = CreateList(GroupBox3, "files", m_files);
    files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Describe(files, QStringLiteral("Dateien im Verzeichnis"),
             QStringLiteral("Die markierten Dateien kommen auf die Seite"));
    m_anchors->place(files, {8, 208, 265, 249}, leftTopBottom);
    DriveComboBox1 = Create<QComboBox>(GroupBox3, "DriveComboBox1");
    Describe(DriveComboBox1, QStringLiteral("Laufwerk"));
    m_anchors->place(DriveComboBox1, {8, 16, 265, 19});
    Button1 = CreateButton(GroupBox3, "Button1", QStringLiteral("alles markieren"));
    Describe(Button1, QStringLiteral("alles markieren"),
             QStringLiteral("Markiert alle Dateien im Verzeichnis"));
    m_anchors->place(Button1, {8, 160, 265, 41});

    GroupBox1 = CreateGroup(TabSheet1, "GroupBox1", QStringLiteral("Ausgewählte Dateien"));
    Describe(GroupBox1, QStringLiteral("Gruppe Ausgewählte Dateien"));
    m_anchors->place(GroupBox1, {288, 0, 201, 465}, leftTopBottom);
    m_anchors->setDesignSize(GroupBox1, {201, 465});
    auswahl = CreateList(GroupBox1, "auswahl", m_chosen);
    Describe(auswahl, QStringLiteral("Ausgewählte Dateien"),
             QStringLiteral("Die Dateien, die die Seite verlinkt, in ihrer Reihenfolge"));
    m_anchors->place(auswahl, {8, 16, 182, 441}, allEdges);

    go = Create<QPushButton>(TabSheet1, "go");
    go->setText(QStringLiteral("Go!"));
    QFont goFont = DesignFont(14);
    goFont.setBold(true);
    go->setFont(goFont);
    // Not auto-default: such a button gives up the default look for good
    // once it loses the focus.
    go->setAutoDefault(false);
    go->setDefault(true);
    go->setEnabled(false);
    Describe(go, QStringLiteral("Go!"),
             QStringLiteral("Schreibt index.html in das Verzeichnis und öffnet die Seite"));
    m_anchors->place(go, {507, 344, 201, 121}, Qt::RightEdge | Qt::BottomEdge);

    GroupBox2 = CreateGroup(TabSheet1, "GroupBox2", QStringLiteral("Headline"));
    Describe(GroupBox2, QStringLiteral("Gruppe Headline"));
    m_anchors->place(GroupBox2, {495, 0, 225, 49}, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    m_anchors->setDesignSize(GroupBox2, {225, 49});
    headline = Create<QLineEdit>(GroupBox2, "headline");
    headline->setText(QStringLiteral("Seitenüberschrift"));
    headline->setMaxLength(std::numeric_limits<int>::max()); // nothing pasted is cut
    Describe(headline, QStringLiteral("Headline"), QStringLiteral("Die Überschrift der Seite"));
    m_anchors->place(headline, {8, 16, 209, 21});

    GroupBox4 = CreateGroup(TabSheet1, "GroupBox4", QStringLiteral("Subline"));
    Describe(GroupBox4, QStringLiteral("Gruppe Subline"));
    m_anchors->place(GroupBox4, {495, 52, 225, 281}, allEdges);
    m_anchors->setDesignSize(GroupBox4, {225, 281});
    subline = Create<QPlainTextEdit>(GroupBox4, "subline");
    subline->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    subline->setTabChangesFocus(true);
    Describe(subline, QStringLiteral("Subline"),
             QStringLiteral("Der Text unter der Überschrift, auf Wunsch mit HTML"));
    m_anchors->place(subline, {2, 15, 221, 264}, allEdges);
    absatz = CreateButton(GroupBox4, "absatz", QStringLiteral("Absatz"));
    Describe(absatz, QStringLiteral("Absatz"),
             QStringLiteral("Fügt an der Schreibmarke der Subline einen Zeilenumbruch ein"));
    m_anchors->place(absatz, {148, 254, 75, 25});

    TabSheet2 = Create<QWidget>(PageControl1, "TabSheet2");
    PageControl1->addTab(TabSheet2, QStringLiteral("HTML-Code"));
    Describe(TabSheet2, QStringLiteral("Registerkarte HTML-Code"));
    m_anchors->setGrowsWith(TabSheet2, this);
    html = Create<CodeView>(TabSheet2, "html");
    html->setModel(m_code);
    Describe(html, QStringLiteral("HTML-Code der Seite"),
             QStringLiteral("Nur lesbar; Strg+A markiert alles, Strg+C kopiert"));
    m_anchors->place(html, {0, 0, 726, 472}, allEdges);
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
    // Pomadux starts in the user's home.
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty())
        home = "/";
    const QByteArray start = NormalizedPath(home);
    runHandler([this, &start] {
        m_volumes = m_desktop.listVolumes();
        showDirectoryOrAncestor(start);
    });

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    RefreshFileList();
            });
    setWindowTitle(QStringLiteral("Pomadux " POMADUX_VERSION));
}

void TForm1::RefreshFileList()
{
    // The same directory: the chosen files stay, so the page can be made
    // again after a look at it.
    const QByteArray current = m_directories->directory();
    runHandler([this, &current] {
        m_volumes = m_desktop.listVolumes();
        showDirectoryOrAncestor(current);
    });
}

void TForm1::filesClick()
{
    const QList<QByteArray> &names = m_files->names();
    QList<bool> selected(names.size(), false);
    for (const QItemSelectionRange &range : files->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            selected[row] = true;
    }
    m_chosen->setNames(CollectChosenFiles(names, selected));
    go->setEnabled(m_chosen->rowCount() > 0);
}

void TForm1::Button1Click()
{
    runHandler([this] {
        m_selectingByProgram = true;
        files->selectAll();
        m_selectingByProgram = false;
        filesClick();
    });
}

void TForm1::goClick()
{
    const QString headlineText = headline->text();
    const QString sublineText = WithCrLf(sublineWithLf());
    const QList<QByteArray> names = m_chosen->names();
    runHandler([&, this] {
        m_code->rebuild([&, this](PageLines &lines) {
            PublishIndexPage(headlineText, sublineText, names, lines, m_desktop.openPage);
        });
    });
}

void TForm1::absatzClick()
{
    const QString lfText = sublineWithLf();
    const QString crLfText = WithCrLf(lfText);
    const TextWithCaret result = InsertParagraphBreak(
            crLfText, CrLfPosition(lfText, subline->textCursor().selectionStart()));

    // Through a cursor rather than setPlainText(), so that undo still works.
    QTextCursor cursor(subline->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(WithLf(result.text));

    subline->setFocus();
    QTextCursor caret = subline->textCursor();
    caret.setPosition(int(LfPosition(result.text, result.caret)));
    subline->setTextCursor(caret);
}

void TForm1::dirOpen(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QByteArray path = index.data(DirectoryListModel::PathRole).toByteArray();
    runHandler([this, &path] { enterDirectory(path); });
}

void TForm1::dirOpenParent()
{
    const int parentRow = m_directories->currentRow() - 1;
    if (parentRow >= 0)
        dirOpen(m_directories->index(parentRow));
}

void TForm1::DriveComboBox1Change(int index)
{
    const QByteArray volume = m_volumes.value(index);
    runHandler([this, &volume] {
        try {
            showDirectoryOrAncestor(m_lastDirectoryOnVolume.value(volume, volume), volume);
        } catch (...) {
            // The chooser goes back to the volume of the directory shown.
            showVolumes();
            throw;
        }
    });
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    // "Go!" is the window's default button: Enter that no control claimed
    // presses it, but only while it can be pressed and is in sight.
    if (IsPlainEnter(event) && go->isEnabled() && go->isVisible()) {
        go->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // In the directory list Enter opens the entry only while "Go!" cannot
    // take it; otherwise the list passes it on to the window. The keys of
    // file managers open folders whatever state "Go!" is in.
    if (watched == dir && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((IsPlainEnter(key) && !go->isEnabled()) || IsOpenKey(key)) {
            dirOpen(dir->currentIndex());
            return true;
        }
        if (IsParentKey(key)) {
            dirOpenParent();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// "Go!" looks like the default button exactly while Enter would press it:
// not while another button, the subline or the directory list takes Enter.
void TForm1::showWhetherEnterPressesGo(QWidget *focus)
{
    const bool otherButton = qobject_cast<QPushButton *>(focus) && focus != go;
    const bool dirOpensEntry = focus == dir && !go->isEnabled();
    go->setDefault(!otherButton && focus != subline && !dirOpensEntry);
}

void TForm1::runHandler(const std::function<void()> &handler)
{
    QString failure;
    {
        BusyCursor busy;
        try {
            handler();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    if (!failure.isNull())
        reportError(failure);
}

void TForm1::reportError(const QString &message)
{
    m_desktop.showError(this, WithFullStop(message));
}

// Another directory: what was chosen in the old one would only give broken
// links here, so the chosen files start empty like the selection.
void TForm1::enterDirectory(const QByteArray &path)
{
    if (path == m_directories->directory())
        return;
    showDirectory(path);
    filesClick();
}

// Reads the directory and makes it the working directory; changes nothing
// when either fails.
void TForm1::showDirectory(const QByteArray &path)
{
    const DirectoryListing listing = ReadDirectory(path);
    ChangeWorkingDirectory(path);
    m_directories->setDirectory(path, listing.subdirectories);
    dir->setCurrentIndex(m_directories->index(m_directories->currentRow()));
    m_files->setNames(listing.files);
    m_lastDirectoryOnVolume.insert(VolumeOf(path, m_volumes), path);
    showVolumes();
}

// Shows the directory (afresh, if it is the one shown); when it went away
// or shuts us out, the nearest directory above it, up to `top`, that can
// still be shown, before the error is reported.
void TForm1::showDirectoryOrAncestor(const QByteArray &path, const QByteArray &top)
{
    try {
        if (path == m_directories->directory())
            showDirectory(path);
        else
            enterDirectory(path);
    } catch (const DirectoryError &) {
        QList<QByteArray> above = PathChain(path);
        above.removeLast();
        while (!above.isEmpty() && IsBelow(above.last(), top)) {
            try {
                enterDirectory(above.takeLast());
                break;
            } catch (const DirectoryError &) {
            }
        }
        throw;
    }
}

void TForm1::showVolumes()
{
    DriveComboBox1->clear();
    for (const QByteArray &volume : std::as_const(m_volumes))
        DriveComboBox1->addItem(ShownName(volume));
    DriveComboBox1->setCurrentIndex(
            int(m_volumes.indexOf(VolumeOf(m_directories->directory(), m_volumes))));
}

// The memo's text with a line feed for every line break; the document keeps
// paragraph and line separators instead.
QString TForm1::sublineWithLf() const
{
    return subline->document()
            ->toRawText()
            .replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
            .replace(QChar::LineSeparator, QLatin1Char('\n'));
}
