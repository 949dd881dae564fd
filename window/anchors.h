#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>

class QWidget;

// Places widgets where the window was designed and keeps the anchored edges
// at their designed distance from the parent's edges when the parent is
// resized. A widget anchored to two opposite edges stretches; one anchored
// to the right or bottom edge alone moves with it.
class Anchors : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The size `parent` was designed at; call before placing its children.
    void setDesignSize(QWidget *parent, QSize size);
    void place(QWidget *widget, QRect designed, Qt::Edges anchored = Qt::LeftEdge | Qt::TopEdge);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Placement
    {
        QWidget *widget;
        QRect designed;
        Qt::Edges anchored;
    };
    void apply(const Placement &placement) const;

    QHash<const QWidget *, QSize> m_designSizes;
    QList<Placement> m_placements;
};
