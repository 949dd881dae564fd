#pragma once

#include <QListView>

// The directory list: a list whose entries can be opened, by the keys and
// double-click the window wires and by a screen reader's "öffnen" action.
class DirectoryListView : public QListView
{
    Q_OBJECT

public:
    using QListView::QListView;

signals:
    // Asked to open the folder at `index`; the window enters it.
    void openRequested(const QModelIndex &index);
};
