/*
 * Keeps the page's lines as bytes and makes text of a row only when asked for it, so a rebuild
 * converts nothing.
 */
#include "codelinesmodel.h"

#include "visibletext.h"

#include <QScopeGuard>

void CodeLinesModel::rebuild(const std::function<void(PageLines &)> &build)
{
    beginResetModel();
    const auto announce = qScopeGuard([this] { endResetModel(); });
    build(m_lines);
}

int CodeLinesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant CodeLinesModel::data(const QModelIndex &index, int role) const
{
    if ((role != Qt::DisplayRole && role != SourceRole)
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    QString line = QString::fromLatin1(m_lines.at(index.row()));
    if (role == Qt::DisplayRole)
        return VisibleText(line);
    return line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
