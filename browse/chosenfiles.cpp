#include "chosenfiles.h"

QList<QByteArray> CollectChosenFiles(const QList<QByteArray> &names, const QList<bool> &selected)
{
    Q_ASSERT(names.size() == selected.size());
    QList<QByteArray> chosen;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (selected.at(i) && !IsThePage(names.at(i)))
            chosen << names.at(i);
    }
    return chosen;
}

bool IsThePage(const QByteArray &name)
{
    return name == "index.html";
}
