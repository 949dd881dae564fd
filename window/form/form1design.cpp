/*
 * Holds the window's layout as a table and applies it to controls that already exist.
 * ApplyDesign() goes through the rows once, in order: it finds each control by its object name,
 * hands its rectangle and anchors to its parent's AnchorLayout, and sets its caption and
 * accessible texts. A tab page is not placed, since its tab widget sizes it, but its children get
 * a layout of their own. Parents must come before their children, because a child's layout may
 * need the size that its parent's row recorded.
 */
#include "form1design.h"

#include "anchorlayout.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHash>
#include <QScrollArea>
#include <QTabWidget>

namespace {

constexpr Qt::Edges none{};
constexpr Qt::Edges rightBottom = Qt::RightEdge | Qt::BottomEdge;
constexpr Qt::Edges leftTopRight = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
constexpr Qt::Edges leftTopBottom = Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge;
constexpr Qt::Edges allEdges = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;

// The scroll area that shows `page`, if it is a tab page.
QScrollArea *AreaOf(QWidget *page)
{
    // A scroll area makes its widget a child of its viewport, so the area is two parents up.
    QWidget *viewport = page->parentWidget();
    auto *area = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
    // Another child of the viewport does not count, only the widget the area scrolls.
    return area && area->widget() == page ? area : nullptr;
}

// The tab widget that holds `page`, if it is a tab page.
QTabWidget *TabsHolding(QWidget *page)
{
    // A tab widget keeps its pages in an inner stack, so it is two parents above the area. The tab
    // it knows is the area, not the page inside.
    QScrollArea *area = AreaOf(page);
    QWidget *stack = area ? area->parentWidget() : nullptr;
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(area) >= 0 ? tabs : nullptr;
}

// A tab page comes first, as its caption belongs to the tab widget. Lists, editors and the tab
// widget itself match no branch, so their caption goes unused.
void SetCaption(QWidget *widget, const QString &caption)
{
    if (auto *tabs = TabsHolding(widget))
        tabs->setTabText(tabs->indexOf(AreaOf(widget)), caption);
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        group->setTitle(caption);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(caption);
}

} // namespace

const QList<ControlDesign> &Form1Design()
{
    // Built at the first call and kept, so the returned reference stays valid. "subline" and
    // "absatz" share a corner: 2 + 221 and 148 + 75 both end at 223, 15 + 264 and 254 + 25 both at
    // 279.
    static const QList<ControlDesign> design{
        // name            parent          left top width height  anchored      caption
        {"PageControl1",   "Form1",        {0, 0, 734, 500},      allEdges,     "",
         "Registerkarten", ""},
        {"TabSheet1",      "PageControl1", {},                    none,         "Dateiauswahl",
         "Registerkarte Dateiauswahl", ""},
        {"GroupBox3",      "TabSheet1",    {0, 0, 281, 465},      leftTopBottom, "Dateiauswahl",
         "Gruppe Dateiauswahl: Laufwerk, Verzeichnisse, Dateien", ""},
        {"dir",            "GroupBox3",    {8, 40, 263, 113},     none,         "",
         "Verzeichnisse",
         "Doppelklick, Pfeil rechts oder Alt+Pfeil unten öffnet ein Verzeichnis, "
         "Rücktaste oder Alt+Pfeil oben das übergeordnete"},
        {"files",          "GroupBox3",    {8, 208, 265, 249},    leftTopBottom, "",
         "Dateien im Verzeichnis", "Die markierten Dateien kommen auf die Seite"},
        {"DriveComboBox1", "GroupBox3",    {8, 16, 265, 19},      none,         "",
         "Laufwerk", ""},
        {"Button1",        "GroupBox3",    {8, 160, 265, 41},     none,         "alles markieren",
         "alles markieren", "Markiert alle Dateien im Verzeichnis"},
        {"GroupBox1",      "TabSheet1",    {288, 0, 201, 465},    leftTopBottom, "Ausgewählte Dateien",
         "Gruppe Ausgewählte Dateien", ""},
        {"auswahl",        "GroupBox1",    {8, 16, 182, 441},     allEdges,     "",
         "Ausgewählte Dateien", "Die Dateien, die die Seite verlinkt, in ihrer Reihenfolge"},
        {"go",             "TabSheet1",    {507, 344, 201, 121},  rightBottom,  "Go!",
         "Go!", "Schreibt index.html in das Verzeichnis und öffnet die Seite"},
        {"GroupBox2",      "TabSheet1",    {495, 0, 225, 49},     leftTopRight, "Headline",
         "Gruppe Headline", ""},
        {"headline",       "GroupBox2",    {8, 16, 209, 21},      leftTopRight, "",
         "Headline", "Die Überschrift der Seite"},
        {"GroupBox4",      "TabSheet1",    {495, 52, 225, 281},   allEdges,     "Subline",
         "Gruppe Subline", ""},
        {"subline",        "GroupBox4",    {2, 15, 221, 264},     allEdges,     "",
         "Subline", "Der Text unter der Überschrift, auf Wunsch mit HTML"},
        {"absatz",         "GroupBox4",    {148, 254, 75, 25},    rightBottom,  "Absatz",
         "Absatz", "Fügt an der Schreibmarke der Subline einen Zeilenumbruch ein"},
        {"TabSheet2",      "PageControl1", {},                    none,         "HTML-Code",
         "Registerkarte HTML-Code", ""},
        {"html",           "TabSheet2",    {0, 0, 726, 472},      allEdges,     "",
         "HTML-Code der Seite", "Nur lesbar; Strg+A markiert alles, Strg+C kopiert"},
    };
    return design;
}

void ApplyDesign(QWidget *window, QSize windowDesignSize, const QList<ControlDesign> &design)
{
    // Each parent's layout, made with its first child: a tab page grows with
    // the window (and scrolls below its design size), any other parent from
    // its own designed size.
    QHash<QWidget *, AnchorLayout *> layouts;
    // The window has no row of its own, so its size is entered beforehand.
    QHash<QWidget *, QSize> designSizes{{window, windowDesignSize}};
    const auto layoutOf = [&](QWidget *parent) {
        // A reference into the hash: a new parent starts with a null entry, which the assignment
        // below fills for its later children.
        AnchorLayout *&layout = layouts[parent];
        if (!layout) {
            layout = TabsHolding(parent)
                    ? new AnchorLayout(parent, AreaOf(parent), window, windowDesignSize)
                    : new AnchorLayout(parent, designSizes.value(parent));
            // Only the window's own minimum is the design's; the others
            // are sized by the layouts above them.
            if (parent != window)
                layout->setSizeConstraint(QLayout::SetNoConstraint);
        }
        return layout;
    };

    for (const ControlDesign &control : design) {
        auto *widget = window->findChild<QWidget *>(QLatin1String(control.name));
        Q_ASSERT_X(widget, "ApplyDesign", control.name);
        QTabWidget *tabs = TabsHolding(widget);
        // A tab page's direct parent is the viewport, but the table names the tab widget.
        QWidget *parent = tabs ? tabs : widget->parentWidget();
        Q_ASSERT_X(parent->objectName() == QLatin1String(control.parent), "ApplyDesign", control.name);
        if (!tabs) {
            layoutOf(parent)->place(widget, control.rect,
                                    control.anchored ? control.anchored : Qt::LeftEdge | Qt::TopEdge);
            // Kept for this control's own children, whose layout measures growth from it. If
            // "GroupBox4" is stretched from its designed 225 to 325 pixels, its layout finds a
            // growth of 100 and moves "absatz" from 148 to 248.
            designSizes.insert(widget, control.rect.size());
        }
        SetCaption(widget, QString::fromUtf8(control.caption));
        widget->setAccessibleName(QString::fromUtf8(control.accessibleName));
        widget->setAccessibleDescription(QString::fromUtf8(control.accessibleDescription));
    }
}
