#pragma once

// The German phrases the program shows or tells a screen reader that hold
// a count, and those that several layers say, in one place: a count is written as German writes numbers, with
// a dot between thousands ("1.234"), and "Datei" or "Dateien" as the count
// asks. Names in them come already as shown (see ShownName()).

#include "pagechange.h"

#include <QString>

// "1.234"
QString Counted(qsizetype number);
// "keine Dateien", "1 Datei", "2 Dateien", "1.234 Dateien"
QString FilesCounted(qsizetype number);

// The list of chosen files as a screen reader names it, after its caption.
QString ChosenListName(const QString &caption, qsizetype chosen);
// Told when the count of chosen files changed.
QString ChosenAnnouncement(qsizetype chosen);
// Told when the texts and files of a folder's page were taken back.
QString PageTakenBackAnnouncement(qsizetype chosen);
// Told when another folder is shown, with how many files it shows.
QString FolderOpenedAnnouncement(const QString &shownFolderName, qsizetype files);
// Told once a Go was cancelled before it wrote anything.
QString GoCancelledAnnouncement();
// Told once Go wrote the page in the folder shown as `shownFolder`.
QString PageWrittenAnnouncement(qsizetype files, const QString &shownFolder);

// The dialog of a Go that takes long, while the sizes come in; then while
// the page is written; and once a cancel came too late.
QString SizesLookedUpText(qsizetype done, qsizetype total);
QString PageBeingWrittenText();
QString PageBeingReplacedText();
// The dialog of a reading that takes long: which folder, then the entries
// read so far, and, where their types must be looked up, how many are
// checked.
QString FolderBeingReadText(const QString &shownFolder);
QString EntriesReadText(qsizetype read);
QString EntriesCheckedText(qsizetype done, qsizetype total);
// The same for the entries a refresh looks up again: those that changed.
QString ChangesCheckedText(qsizetype done, qsizetype total);

// Where a row of the directory list stands to the open folder, for a
// screen reader: what the list's indentation shows.
enum class FolderRow { Above, Open, Below };
QString FolderRowDescription(FolderRow row);

// The question of a Go whose page changed on disk since it was read, and
// its answers.
QString PageChangedQuestion(const PageChange &change);
QString WriteAnywayText();
QString TakeFromDiskText();
// Told when a page changed on disk was taken back again.
QString PageTakenBackAgainAnnouncement(qsizetype chosen);
