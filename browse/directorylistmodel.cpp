/*
 * Answers the view from two lists laid end to end. A row below the chain's size is a directory on
 * the path; any other indexes the subdirectories once that size is subtracted. setDirectory()
 * replaces both lists within one model reset, so indexes taken before it are void afterwards.
 */
#include "directorylistmodel.h"

#include "directorypath.h"
#include "visibletext.h"
#include "wording.h"

void DirectoryListModel::setDirectory(const QByteArray &path,
                                      const QList<QByteArray> &subdirectories)
{
    beginResetModel();
    m_path = path;
    m_chain = PathChain(path);
    m_subdirectories = subdirectories;
    endResetModel();
}

int DirectoryListModel::rowCount(const QModelIndex &parent) const
{
    // Rows of a flat list have no children; before the first setDirectory() both lists are empty.
    return parent.isValid() ? 0 : int(m_chain.size() + m_subdirectories.size());
}

QVariant DirectoryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype row = index.row();
    const bool inChain = row < m_chain.size();
    switch (role) {
    case Qt::DisplayRole:
        return ShownName(inChain ? LastPathPart(m_chain.at(row))
                                 : m_subdirectories.at(row - m_chain.size()));
    case PathRole:
        return inChain ? m_chain.at(row) : ChildPath(m_path, m_subdirectories.at(row - m_chain.size()));
    case DepthRole:
        // For "/home/anna" the chain gets depths 0, 1 and 2, and each subdirectory 3.
        return int(inChain ? row : m_chain.size());
    case OpenRole:
        return inChain;
    case Qt::AccessibleDescriptionRole:
        // What the indentation shows: where the row stands to the open folder.
        return FolderRowDescription(row == currentRow() ? FolderRow::Open
                                    : inChain           ? FolderRow::Above
                                                        : FolderRow::Below);
    default:
        return {};
    }
}
