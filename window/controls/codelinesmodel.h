#pragma once

#include "pagelines.h"

#include <QAbstractListModel>

#include <functional>

// The lines of the page last built, behind the code view: one row per page
// line, shown as the iso-8859-1 text it is, with a line break inside a line
// (a subline of several lines) and other control characters shown as
// visible symbols.
class CodeLinesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The line as the page's text, a line break inside it as a line feed.
    enum Role { SourceRole = Qt::UserRole };

    using QAbstractListModel::QAbstractListModel;

    // Lets `build` replace the lines in place, so that the memory of the
    // last page is used again. Views learn of the new lines even when
    // `build` throws; the exception goes on to the caller.
    void rebuild(const std::function<void(PageLines &)> &build);

    // The row of the longest line.
    int widestRow() const { return int(m_lines.widestLine()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    PageLines m_lines;
};
