#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>

class QWidget;

// Places widgets where the window was designed and keeps the anchored edges
// at their designed distance from the parent's edges when the parent is
// resized. A widget anchored to two opposite edges stretches; one anchored
// to the right or bottom edge alone moves with it. At the window's design
// size every widget sits exactly at its designed place.
class Anchors : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The size `parent` has at the window's design size; call before
    // placing its children.
    void setDesignSize(QWidget *parent, QSize size);
    // `parent` grows exactly as `window` does, from whatever size it has at
    // the window's design size: a tab page, whose size the tab widget and
    // the style decide.
    void setGrowsWith(QWidget *parent, QWidget *window);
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
    // How much larger than at the window's design size `parent` is now.
    QSize growthOf(const QWidget *parent) const;

    QHash<const QWidget *, QSize> m_designSizes;
    QHash<const QWidget *, const QWidget *> m_growsWith;
    QList<Placement> m_placements;
};
