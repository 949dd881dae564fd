#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>

#include <functional>

// A list of file names, kept as raw bytes and shown decoded. Behind both the
// file list and the chosen-file list; a name is decoded only when a view
// asks for it, so 100,000 names cost nothing until they are shown.
class FileNameListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { NameRole = Qt::UserRole }; // the raw bytes, as QByteArray

    using QAbstractListModel::QAbstractListModel;

    void setNames(const QList<QByteArray> &names);
    // The names as `edit` leaves them, changed where they lie: a million
    // names are not copied for a few that change. Views see a new list,
    // as after setNames().
    void rebuild(const std::function<void(QList<QByteArray> &names)> &edit);
    // One row in, or out: views keep their other rows as they are.
    void insertName(int row, const QByteArray &name);
    void removeName(int row);
    const QList<QByteArray> &names() const { return m_names; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<QByteArray> m_names;
};
