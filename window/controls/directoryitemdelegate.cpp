/*
 * Adds depth and folder icon to the standard drawing of a row, both taken from the model's roles;
 * painting and measuring use the same indent, so the text keeps its full width.
 */
#include "directoryitemdelegate.h"

#include "directorylistmodel.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

void DirectoryItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QStyleOptionViewItem indented = option;
    indented.rect.setLeft(option.rect.left()
                          + indentPerStep * index.data(DirectoryListModel::DepthRole).toInt());
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize DirectoryItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A font 12 pixels high needs 14 and gets the designed 16; one 20 pixels high gets 22.
    return {size.width() + indentPerStep * index.data(DirectoryListModel::DepthRole).toInt(),
            std::max(designItemHeight, option.fontMetrics.height() + 2)};
}

void DirectoryItemDelegate::initStyleOption(QStyleOptionViewItem *option,
                                            const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The option may come without a widget; the application's style then supplies the icons.
    const QStyle *style = option->widget ? option->widget->style() : QApplication::style();
    const bool open = index.data(DirectoryListModel::OpenRole).toBool();
    option->icon = style->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon);
    // The base sets this flag only where the model supplies a decoration; without it the icon is
    // not drawn.
    option->features |= QStyleOptionViewItem::HasDecoration;
}
