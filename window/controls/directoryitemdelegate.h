#pragma once

#include <QStyledItemDelegate>

// Draws a row of the directory list indented by its depth, with an open
// folder for the directories from "/" down to the current one and a closed
// folder for the subdirectories.
class DirectoryItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    static constexpr int indentPerStep = 8;
    static constexpr int designItemHeight = 16;
};
