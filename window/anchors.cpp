/*
 * Places each widget once when it is added and again whenever its parent is resized, which this
 * object learns as the parent's event filter. Each time the geometry is worked out anew from the
 * designed rectangle, so repeated resizes add up no error. A parent must be registered before its
 * children are placed.
 */
#include "anchors.h"

#include <QEvent>
#include <QWidget>

void Anchors::setDesignSize(QWidget *parent, QSize size)
{
    m_designSizes.insert(parent, size);
    parent->installEventFilter(this);
}

void Anchors::setGrowsWith(QWidget *parent, QWidget *window)
{
    m_growsWith.insert(parent, window);
    parent->installEventFilter(this);
}

void Anchors::place(QWidget *widget, QRect designed, Qt::Edges anchored)
{
    Q_ASSERT(m_designSizes.contains(widget->parentWidget())
             || m_growsWith.contains(widget->parentWidget()));
    m_placements.append({widget, designed, anchored});
    apply(m_placements.last());
}

bool Anchors::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        for (const Placement &placement : std::as_const(m_placements)) {
            if (placement.widget->parentWidget() == watched)
                apply(placement);
        }
    }
    // Only watched, not consumed: the parent still handles its own resize.
    return false;
}

void Anchors::apply(const Placement &placement) const
{
    const QSize growth = growthOf(placement.widget->parentWidget());
    QRect geometry = placement.designed;
    if (placement.anchored & Qt::RightEdge) {
        // With the parent 30 wider, a designed width of 100 becomes 130 here; anchored right
        // alone, it stays 100 and moves by 30.
        if (placement.anchored & Qt::LeftEdge)
            geometry.setWidth(geometry.width() + growth.width());
        else
            geometry.translate(growth.width(), 0);
    }
    if (placement.anchored & Qt::BottomEdge) {
        if (placement.anchored & Qt::TopEdge)
            geometry.setHeight(geometry.height() + growth.height());
        else
            geometry.translate(0, growth.height());
    }
    placement.widget->setGeometry(geometry);
}

QSize Anchors::growthOf(const QWidget *parent) const
{
    if (const QWidget *window = m_growsWith.value(parent))
        return growthOf(window);
    return parent->size() - m_designSizes.value(parent);
}
