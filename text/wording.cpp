/*
 * Builds the German sentences for dialogs and spoken messages from counts, names and a record of
 * page changes. Counts pass through Counted() for their dots, and counts of files through
 * FilesCounted(), which also picks the noun's form; the announcements wrap its result, some of
 * them by way of ChosenAnnouncement(). The functions keep no state and depend on no order of
 * calls. Names are inserted as given, so callers must have made them fit to show beforehand.
 */
#include "wording.h"

#include <QStringList>

#include <QLocale>

QString Counted(qsizetype number)
{
    // The locale is fixed to German and not taken from the system, so that the dots match the
    // German words around the number on any desktop.
    return QLocale(QLocale::German).toString(qlonglong(number));
}

QString FilesCounted(qsizetype number)
{
    // Zero and one need wordings of their own; from two on the plural fits, so that 1234 gives
    // "1.234 Dateien".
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

QString PageTakenBackAnnouncement(qsizetype chosen)
{
    // Two phrases nest here: 2 becomes "2 Dateien", then "2 Dateien ausgewählt", then "Seite
    // übernommen: 2 Dateien ausgewählt".
    return QStringLiteral("Seite übernommen: %1").arg(ChosenAnnouncement(chosen));
}

QString FolderOpenedAnnouncement(const QString &shownFolderName, qsizetype files)
{
    // Both values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a folder named "100%2" would have its own "%2" filled with the count.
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

QString PageBeingWrittenText()
{
    return QStringLiteral("index.html wird geschrieben …");
}

QString PageBeingReplacedText()
{
    return QStringLiteral("index.html wird gerade ersetzt – das lässt sich nicht mehr abbrechen.");
}

QString FolderBeingReadText(const QString &shownFolder)
{
    return QStringLiteral("Verzeichnis „%1“ wird gelesen …").arg(shownFolder);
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

QString FolderRowDescription(FolderRow row)
{
    switch (row) {
    case FolderRow::Above:
        return QStringLiteral("übergeordneter Ordner");
    case FolderRow::Open:
        return QStringLiteral("geöffneter Ordner");
    case FolderRow::Below:
        // Leaves the switch for the return below it, which also gives a value outside the
        // enumerators a result.
        break;
    }
    return QStringLiteral("Unterordner");
}

QString PageChangedQuestion(const PageChange &change)
{
    // Collects one clause for each change found, in a fixed order. At least one must apply, or the
    // question has nothing between its colon and full stop.
    QStringList what;
    if (change.deleted)
        what << QStringLiteral("sie wurde gelöscht");
    if (change.notOursAnyMore)
        what << QStringLiteral("sie ist keine von Pomadux geschriebene Seite mehr");
    // Verb and noun both change with the number, so each form is a whole phrase. One row added and
    // 1200 gone read "1 Zeile kam hinzu, 1.200 Zeilen fielen weg".
    if (change.rowsCame > 0)
        what << (change.rowsCame == 1 ? QStringLiteral("1 Zeile kam hinzu")
                                      : QStringLiteral("%1 Zeilen kamen hinzu").arg(Counted(change.rowsCame)));
    if (change.rowsWent > 0)
        what << (change.rowsWent == 1 ? QStringLiteral("1 Zeile fiel weg")
                                      : QStringLiteral("%1 Zeilen fielen weg").arg(Counted(change.rowsWent)));
    if (change.reordered)
        what << QStringLiteral("die Zeilen stehen in anderer Reihenfolge");
    if (change.headline)
        what << QStringLiteral("die Überschrift wurde geändert");
    if (change.subline)
        what << QStringLiteral("die Unterzeile wurde geändert");
    return QStringLiteral("index.html wurde geändert, seit Pomadux die Seite gelesen hat: %1. "
                          "Trotzdem schreiben oder die Seite übernehmen, wie sie jetzt ist?")
            .arg(what.join(QStringLiteral(", ")));
}

QString WriteAnywayText()
{
    return QStringLiteral("Trotzdem schreiben");
}

QString TakeFromDiskText()
{
    return QStringLiteral("Seite übernehmen");
}

QString PageTakenBackAgainAnnouncement(qsizetype chosen)
{
    return QStringLiteral("index.html wurde geändert und neu übernommen: %1").arg(ChosenAnnouncement(chosen));
}

QString GoCancelledAnnouncement()
{
    return QStringLiteral("Abgebrochen: index.html ist unverändert");
}
