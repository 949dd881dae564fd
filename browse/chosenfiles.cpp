#include "chosenfiles.h"

QList<QByteArray> CollectChosenFiles(const QList<QByteArray> &names, const QList<bool> &selected)
{
    Q_ASSERT(names.size() == selected.size());
    constexpr qsizetype ahead = 8;
    QList<QByteArray> chosen;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A name chosen is shared, which writes to it, and names lie all
        // over the heap: a million waited for one after the other took
        // 60 ms.
        if (i + ahead < names.size() && selected.at(i + ahead))
            __builtin_prefetch(names.at(i + ahead).constData(), 1);
        if (selected.at(i) && !IsThePage(names.at(i)))
            chosen << names.at(i);
    }
    return chosen;
}

bool IsThePage(QByteArrayView name)
{
    return name == QByteArrayView("index.html");
}
