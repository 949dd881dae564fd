#include "unit1.h"

#include "codelinesmodel.h"
#include "codeview.h"
#include "directoryitemdelegate.h"
#include "directorylistview.h"
#include "directorylistmodel.h"
#include "filenamelistmodel.h"
#include "form1design.h"
#include "sublineedit.h"
#include "tabpage.h"
#include "textlimitvalidator.h"
#include "windowplacement.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <limits>

// The window's components, built from its design, in their places.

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

void TForm1::createComponents()
{
    setFont(DesignFont(8));
    PageControl1 = Create<QTabWidget>(this, "PageControl1");
    TabSheet1 = CreatePage(PageControl1, "TabSheet1");
    GroupBox3 = Create<QGroupBox>(TabSheet1, "GroupBox3");
    dir = CreateList<DirectoryListView>(GroupBox3, "dir", m_browser->directories());
    files = CreateList(GroupBox3, "files", m_browser->files());
    DriveComboBox1 = Create<QComboBox>(GroupBox3, "DriveComboBox1");
    Button1 = Create<QPushButton>(GroupBox3, "Button1");
    GroupBox1 = Create<QGroupBox>(TabSheet1, "GroupBox1");
    auswahl = CreateList(GroupBox1, "auswahl", m_session->chosen());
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
    // Enter makes a line break in the code only: the browser joins the lines.
    subline->setPlaceholderText(QStringLiteral("Eine neue Zeile im Browser macht „Absatz“"));
    subline->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    subline->setTabChangesFocus(true);
    subline->keepFreeAtBottom(absatz->height());
    html->setModel(m_code);
}

// The designed size and place (the frame's top left at 187, 206) where the
// screen allows; window managers that place windows themselves, and every
// Wayland compositor, may put it elsewhere.
void TForm1::placeOnScreen(std::optional<QMargins> frame)
{
    if (!frame)
        frame = ExpectedFrame(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QRect client = WindowPlacement(screen()->availableGeometry(), QRect(QPoint(), form1DesignSize),
                                         {187, 206}, *frame);
    resize(client.size());
    move(client.topLeft() - QPoint(frame->left(), frame->top()));
}

// The frame the window manager gave is known once it has framed the
// window: where it is larger than expected (a taller title bar), the
// window is placed again with it, once, so that all of it is on the screen.
void TForm1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    const QRect outer = frameGeometry();
    const QRect client = geometry();
    if (m_placedInItsFrame || outer == client || !isVisible())
        return;
    m_placedInItsFrame = true;
    if (!screen()->availableGeometry().contains(outer))
        placeOnScreen(QMargins(client.left() - outer.left(), client.top() - outer.top(),
                               outer.right() - client.right(), outer.bottom() - client.bottom()));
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
