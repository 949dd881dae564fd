#include "anchorlayout.h"

#include <QWidget>

AnchorLayout::AnchorLayout(QWidget *parent, QSize designSize)
    : QLayout(parent)
    , m_designSize(designSize)
{
    setContentsMargins(0, 0, 0, 0);
}

AnchorLayout::AnchorLayout(QWidget *page, const QWidget *window, QSize windowDesignSize)
    : AnchorLayout(page, windowDesignSize)
{
    m_growsWith = window;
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

void AnchorLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // Places are designed in the whole of the parent, not in the part a
    // group box leaves its children beside its title and frame.
    const QWidget *parent = parentWidget();
    const QSize growth = (m_growsWith ? m_growsWith->size() : parent->size()) - m_designSize;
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
