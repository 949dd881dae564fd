#include "anchorlayout.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <limits>

AnchorLayout::AnchorLayout(QWidget *parent, QSize designSize)
    : QLayout(parent)
    , m_designSize(designSize)
{
    setContentsMargins(0, 0, 0, 0);
}

AnchorLayout::AnchorLayout(QWidget *page, QWidget *area, const QWidget *window,
                           QSize windowDesignSize)
    : AnchorLayout(page, windowDesignSize)
{
    m_window = window;
    m_area = area;
    // The page keeps its least size while it scrolls, but its children's
    // places follow the area it scrolls in.
    area->installEventFilter(this);
}

AnchorLayout::~AnchorLayout()
{
    for (const Item &item : std::as_const(m_items))
        delete item.item;
}

void AnchorLayout::place(QWidget *widget, QRect designed, Qt::Edges anchored)
{
    addChildWidget(widget);
    m_items.append({new QWidgetItem(widget), designed, anchored});
    invalidate();
}

void AnchorLayout::addItem(QLayoutItem *item)
{
    m_items.append({item, QRect(QPoint(0, 0), item->sizeHint()), Qt::LeftEdge | Qt::TopEdge});
}

QLayoutItem *AnchorLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index).item : nullptr;
}

QLayoutItem *AnchorLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index).item : nullptr;
}

QSize AnchorLayout::sizeHint() const
{
    return m_window ? designedExtent() : m_designSize;
}

// A page scrolls sideways rather than narrow its children, but gives up
// height that the children which stretch down can spare, so that a short
// screen shows it whole where it can. Elsewhere a child that stretches
// gives up what it can spare above its own minimum.
QSize AnchorLayout::minimumSize() const
{
    if (m_window)
        return designedExtent() - QSize(0, spareHeight());
    QSize minimum(0, 0);
    for (const Item &item : m_items) {
        const QSize least = item.item->minimumSize();
        const bool stretchesWide = (item.anchored & Qt::LeftEdge) && (item.anchored & Qt::RightEdge);
        const bool stretchesHigh = (item.anchored & Qt::TopEdge) && (item.anchored & Qt::BottomEdge);
        minimum = minimum.expandedTo(
                {stretchesWide ? m_designSize.width() - item.designed.width() + least.width()
                               : m_designSize.width(),
                 stretchesHigh ? m_designSize.height() - item.designed.height() + least.height()
                               : m_designSize.height()});
    }
    return minimum;
}

// What every child that stretches down can give up of its height.
int AnchorLayout::spareHeight() const
{
    int spare = std::numeric_limits<int>::max();
    for (const Item &item : m_items) {
        if (!(item.anchored & Qt::TopEdge) || !(item.anchored & Qt::BottomEdge))
            continue;
        // A group gives what its own children can: its frame and title
        // stay as designed.
        const QWidget *widget = item.item->widget();
        const auto *inner = widget ? qobject_cast<const AnchorLayout *>(widget->layout()) : nullptr;
        spare = std::min(spare, inner ? inner->spareHeight()
                                      : item.designed.height() - item.item->minimumSize().height());
    }
    return spare == std::numeric_limits<int>::max() ? 0 : std::max(spare, 0);
}

QSize AnchorLayout::designedExtent() const
{
    QRect extent(0, 0, 0, 0);
    for (const Item &item : m_items)
        extent = extent.united(item.designed);
    return extent.size() + QSize(extent.left(), extent.top());
}

QSize AnchorLayout::growth() const
{
    const QWidget *parent = parentWidget();
    if (!m_window || !m_area)
        return parent->size() - m_designSize;
    // The page's area is as much smaller than the window as it is at the
    // design size; what the page lacks of its area are the scroll bars.
    const QSize areaAtDesign = m_designSize - (m_window->size() - m_area->size());
    const QSize growth = parent->size() - areaAtDesign;
    return growth.expandedTo({0, -spareHeight()});
}

void AnchorLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // Places are designed in the whole of the parent, not in the part a
    // group box leaves its children beside its title and frame.
    const QSize growth = this->growth();
    for (const Item &item : std::as_const(m_items)) {
        QRect geometry = item.designed;
        if (item.anchored & Qt::RightEdge) {
            if (item.anchored & Qt::LeftEdge)
                geometry.setWidth(geometry.width() + growth.width());
            else
                geometry.translate(growth.width(), 0);
        }
        if (item.anchored & Qt::BottomEdge) {
            if (item.anchored & Qt::TopEdge)
                geometry.setHeight(geometry.height() + growth.height());
            else
                geometry.translate(0, growth.height());
        }
        // The widget itself, not its item: an item would hold a button or a
        // line edit to the height the style prefers, not the designed one.
        if (QWidget *widget = item.item->widget())
            widget->setGeometry(geometry);
        else
            item.item->setGeometry(geometry);
    }
}

bool AnchorLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize && parentWidget())
        setGeometry(parentWidget()->rect());
    return QLayout::eventFilter(watched, event);
}

// Where the children go depends on the parent's size alone, never on what
// they would like: a list that fills or a chooser that gets new items
// (which asks for a new layout each time) changes nothing here, and the
// window is not laid out anew for it. The window's own layout still is
// set up as any, which gives the window its minimum size.
void AnchorLayout::invalidate()
{
    if (parentWidget() && parentWidget()->isWindow())
        QLayout::invalidate();
}
