/*
 * Keeps the list of names and wraps each change to it in the begin and end calls that
 * QAbstractItemModel asks for, so that attached views never work with a row count the list no
 * longer has.
 */
#include "filenamelistmodel.h"

#include "visibletext.h"

void FileNameListModel::setNames(const QList<QByteArray> &names)
{
    beginResetModel();
    m_names = names;
    endResetModel();
}

void FileNameListModel::rebuild(const std::function<void(QList<QByteArray> &)> &edit)
{
    beginResetModel();
    edit(m_names);
    endResetModel();
}

void FileNameListModel::insertName(int row, const QByteArray &name)
{
    beginInsertRows({}, row, row);
    m_names.insert(row, name);
    endInsertRows();
}

void FileNameListModel::removeName(int row)
{
    beginRemoveRows({}, row, row);
    m_names.removeAt(row);
    endRemoveRows();
}

// A flat list: a valid parent is itself a row, and rows have no children.
int FileNameListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant FileNameListModel::data(const QModelIndex &index, int role) const
{
    // Turns away an index of another model or past the last row, so at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QByteArray &name = m_names.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return ShownName(name);
    case NameRole:
        return name;
    default:
        return {};
    }
}
