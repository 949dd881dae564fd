#pragma once

#include <QLayout>
#include <QList>
#include <QPointer>

// Lays out the children of one widget as the window was designed: each at
// its designed rectangle, with its anchored edges kept at their designed
// distance from the parent's edges when the parent grows. A child anchored
// to two opposite edges stretches; one anchored to the right or bottom edge
// alone moves with it. At the design size every child sits exactly at its
// designed place.
class AnchorLayout : public QLayout
{
    Q_OBJECT

public:
    // Children of `parent` are designed for `parent` at `designSize`. A
    // child that stretches may shrink to its own minimum size, and so may
    // the parent: the window can be made smaller than designed.
    AnchorLayout(QWidget *parent, QSize designSize);
    // Children of `page`, a tab page that scrolls in `area`, grow exactly as
    // `window` does from its design size, whatever size the page has then,
    // since the tab widget and the style decide that. Below the design size
    // they keep their designed places and the page scrolls.
    AnchorLayout(QWidget *page, QWidget *area, const QWidget *window, QSize windowDesignSize);
    ~AnchorLayout() override;

    void place(QWidget *widget, QRect designed, Qt::Edges anchored);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Item
    {
        QLayoutItem *item;
        QRect designed;
        Qt::Edges anchored;
    };

    // How much larger than designed the parent is now.
    QSize growth() const;
    // The smallest rectangle that holds every child where it was designed.
    QSize designedExtent() const;
    int spareHeight() const;

    QList<Item> m_items;
    QSize m_designSize;
    // For a tab page: the window it grows with and the area it scrolls in.
    QPointer<const QWidget> m_window;
    QPointer<QWidget> m_area;
};
