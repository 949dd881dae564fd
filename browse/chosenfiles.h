#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The names the page will link: the selected ones of the file list, in the
// list's order, without the page file "index.html" itself (compared byte
// for byte, so "Index.html" stays). `selected` holds one flag per name.
QList<QByteArray> CollectChosenFiles(const QList<QByteArray> &names, const QList<bool> &selected);

// Whether `name` is the page file itself, which is never chosen.
bool IsThePage(QByteArrayView name);
