/*
 * Builds the German phrases from fixed patterns. Plain numbers go through Counted() and numbers of
 * files through FilesCounted(), which picks the noun and calls Counted() from 2 on, so a change to
 * either reaches every phrase built on it.
 */
#include "wording.h"

#include <QLocale>

QString Counted(qsizetype number)
{
    // The locale is named here, so the user's own settings do not change the separator.
    return QLocale(QLocale::German).toString(qlonglong(number));
}

QString FilesCounted(qsizetype number)
{
    if (number == 0)
        return QStringLiteral("keine Dateien");
    if (number == 1)
        return QStringLiteral("1 Datei");
    return QStringLiteral("%1 Dateien").arg(Counted(number));
}

QString ChosenListName(const QString &caption, qsizetype chosen)
{
    return QStringLiteral("%1: %2").arg(caption, FilesCounted(chosen));
}

QString ChosenAnnouncement(qsizetype chosen)
{
    return QStringLiteral("%1 ausgewählt").arg(FilesCounted(chosen));
}

QString FolderOpenedAnnouncement(const QString &shownFolderName, qsizetype files)
{
    // Both values go into one arg() call, which fills the places in a single pass: a folder named
    // "%2" keeps its name, where chained calls would put the count into it.
    return QStringLiteral("Ordner „%1“ geöffnet: %2").arg(shownFolderName, FilesCounted(files));
}

QString PageWrittenAnnouncement(qsizetype files, const QString &shownFolder)
{
    return QStringLiteral("index.html geschrieben: %1 in %2").arg(FilesCounted(files), shownFolder);
}

QString SizesLookedUpText(qsizetype done, qsizetype total)
{
    return QStringLiteral("Dateigrößen: %1 von %2").arg(Counted(done), Counted(total));
}

QString EntriesReadText(qsizetype read)
{
    return QStringLiteral("Einträge: %1").arg(Counted(read));
}

QString EntriesCheckedText(qsizetype done, qsizetype total)
{
    return QStringLiteral("Einträge geprüft: %1 von %2").arg(Counted(done), Counted(total));
}

QString ChangesCheckedText(qsizetype done, qsizetype total)
{
    return QStringLiteral("Änderungen geprüft: %1 von %2").arg(Counted(done), Counted(total));
}

QString FolderGoneText(const QString &shownFolder)
{
    return QStringLiteral("Der Ordner „%1“ wurde gelöscht oder verschoben").arg(shownFolder);
}

QString PageUnreachableText(const QString &shownFolder)
{
    // Nests the whole sentence of FolderGoneText(), so both messages word the cause alike.
    return QStringLiteral("index.html wurde geschrieben, aber nicht geöffnet: %1")
            .arg(FolderGoneText(shownFolder));
}
