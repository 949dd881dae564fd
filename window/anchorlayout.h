#pragma once

#include <QLayout>
#include <QList>
#include <QPointer>

// Lays out the children of one widget as the window was designed: each at
// its designed rectangle, with its anchored edges kept at their designed
// distance from the parent's edges when the parent grows. A child anchored
// to two opposite edges stretches; one anchored to the right or bottom edge
// alone moves with it. At the design size every child sits exactly at its
// designed place, and the design size is the layout's size hint and
// minimum.
class AnchorLayout : public QLayout
{
    Q_OBJECT

public:
    // Children of `parent` are designed for `parent` at `designSize`.
    AnchorLayout(QWidget *parent, QSize designSize);
    // Children of `page` grow exactly as `window` does from its design size,
    // whatever size `page` has then: a tab page, whose size the tab widget
    // and the style decide.
    AnchorLayout(QWidget *page, const QWidget *window, QSize windowDesignSize);
    ~AnchorLayout() override;

    void place(QWidget *widget, QRect designed, Qt::Edges anchored);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override { return m_designSize; }
    QSize minimumSize() const override { return m_designSize; }
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

private:
    struct Item
    {
        QLayoutItem *item;
        QRect designed;
        Qt::Edges anchored;
    };

    QList<Item> m_items;
    QSize m_designSize;
    QPointer<const QWidget> m_growsWith; // null: the parent itself
};
