#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>

// The rows of the directory list: the chain of directories from "/" down to
// the current one, each shown open and indented one step deeper than its
// parent, followed by the current directory's subdirectories, shown closed
// and one step deeper still.
class DirectoryListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole, // the row's full path, raw bytes, as QByteArray
        DepthRole,               // steps of indentation, as int
        OpenRole,                // true for "/" down to the current directory
    };

    using QAbstractListModel::QAbstractListModel;

    void setDirectory(const QByteArray &path, const QList<QByteArray> &subdirectories);
    const QByteArray &directory() const { return m_path; }
    const QList<QByteArray> &subdirectories() const { return m_subdirectories; }
    // The row of the current directory.
    int currentRow() const { return int(m_chain.size()) - 1; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QByteArray m_path;
    QList<QByteArray> m_chain; // full paths
    QList<QByteArray> m_subdirectories; // names
};
