/*
 * Turns a Failure into its German sentence, choosing by its kind and filling in the fields that
 * kind uses. FailureText() is the way in. It words most kinds itself and hands those where writing
 * the page failed to PageText(), which takes the first half from PageFailureText() and appends
 * what became of a page overwritten in place. The sentences come back without a closing full stop,
 * since both the helpers here and the callers put more text after them.
 */
#include "failuretext.h"

#include "systemreason.h"
#include "visibletext.h"

#include <cerrno>

namespace {

// ": <the system's reason>", where it gave one.
QString Reason(int error)
{
    // The colon belongs to the reason, so that a sentence without one simply ends. Without the
    // check, error 0 would add ": Systemfehler 0".
    return error != 0 ? QStringLiteral(": ") + SystemReason(error) : QString();
}

QString FolderGoneText(const QByteArray &folder)
{
    // This is also the tail of the PageNotOpened sentence, so it has to read well after a colon.
    return QStringLiteral("Der Ordner „%1“ wurde gelöscht oder verschoben").arg(ShownName(folder));
}

QString CannotCreateText(const QByteArray &page)
{
    // Other text follows this directly, a reason or an explanation that brings its own ": ", so it
    // must not end in punctuation.
    return QStringLiteral("Datei %1 kann nicht erstellt werden").arg(QString::fromUtf8(page));
}

// What the page's failure was, before what became of the page.
QString PageFailureText(const Failure &failure)
{
    const QString page = QString::fromUtf8(failure.path);
    switch (failure.kind) {
    case Failure::Kind::PageNotWritten:
        return QStringLiteral("Stream-Write-Fehler") + Reason(failure.error);
    case Failure::Kind::PageOnlyWritable:
        return CannotCreateText(failure.path)
                + QStringLiteral(": Sie darf nur geschrieben, nicht gelesen werden, und ohne Kopie "
                                 "der alten Seite wird sie nicht überschrieben");
    case Failure::Kind::PageLocked:
        return QStringLiteral("%1 ist von einem anderen Programm gesperrt").arg(page);
    case Failure::Kind::PageReplacedMeanwhile:
        // A single arg() fills both places, as it replaces every occurrence of the lowest-numbered
        // marker.
        return QStringLiteral("Während %1 neu geschrieben wurde, hat ein anderes Programm die Seite "
                              "ersetzt: was geschrieben wurde, steht nicht in %1")
                .arg(page);
    case Failure::Kind::PageReplacedSinceRead:
        return QStringLiteral("%1 wurde durch eine andere Datei ersetzt, seit Pomadux die Seite "
                              "gelesen hat: nichts wurde geschrieben")
                .arg(page);
    case Failure::Kind::PageChangedSinceRead:
        return QStringLiteral("%1 wurde geändert, seit Pomadux die Seite gelesen hat: nichts wurde "
                              "geschrieben")
                .arg(page);
    case Failure::Kind::PageKeptReplaced:
        return QStringLiteral("%1 wurde immer wieder durch eine andere Datei ersetzt, während "
                              "Pomadux die Seite neu schreiben wollte: nichts wurde geschrieben")
                .arg(page);
    // Hard links are names of one and the same file: writing into it in place would change what
    // each of them shows.
    case Failure::Kind::PageHasOtherLinks:
        return CannotCreateText(failure.path)
                + QStringLiteral(": Eine neue Datei kann nicht alles übernehmen, was die alte hat, "
                                 "und überschrieben bekämen auch ihre anderen Namen (harte Links) "
                                 "die neue Seite");
    // Of the kinds FailureText() sends here, only PageNotCreated has no case of its own. A kind
    // newly added to that list would also read as "cannot be created" until it gets one.
    default:
        return CannotCreateText(failure.path) + Reason(failure.error);
    }
}

// A page overwritten in place says what became of it.
QString PageText(const Failure &failure)
{
    const QString page = QString::fromUtf8(failure.path);
    // Example: PageNotWritten with ENOSPC, Unchanged and the path "index.html" gives
    // "Stream-Write-Fehler: Auf dem Gerät ist kein Speicherplatz mehr verfügbar", then ".
    // index.html ist unverändert".
    QString text = PageFailureText(failure);
    switch (failure.inPlace) {
    case Failure::InPlace::No:
        break;
    case Failure::InPlace::Unchanged:
        // arg() works on the new piece before it is appended. Applied to the whole text, it would
        // also replace a "%1" that is part of the page's name.
        text += QStringLiteral(". %1 ist unverändert").arg(page);
        break;
    case Failure::InPlace::NewNotSynced:
        text += QStringLiteral(". %1 ist die neue Seite, ganz, doch ob sie so auf dem Datenträger "
                               "steht, ist nicht sicher; die alte Seite ist größer, als die "
                               "Dateigrößenbegrenzung (ulimit -f) sie zurückschreiben ließe")
                        .arg(page);
        break;
    // The two cases differ in their first sentence only; where the copy of the old page lies, or
    // why there is none, is told the same way for both.
    case Failure::InPlace::RestoredNotSynced:
    case Failure::InPlace::Incomplete:
        text += failure.inPlace == Failure::InPlace::Incomplete
                ? QStringLiteral(". Auch die alte Seite ließ sich nicht zurückschreiben (%1): %2 ist "
                                 "jetzt unvollständig")
                          .arg(SystemReason(failure.restoreError), page)
                : QStringLiteral(". Die alte Seite wurde zurückgeschrieben, doch ob sie so auf dem "
                                 "Datenträger steht, ist nicht sicher (%1)")
                          .arg(SystemReason(failure.restoreError));
        // The order matters: the size limit is the more exact explanation, so it is told before
        // keptCopy is looked at. An empty keptCopy alone says only that no place took the copy.
        if (failure.copyBeyondLimit)
            text += QStringLiteral(", und eine Kopie der alten Seite ist größer, als die "
                                   "Dateigrößenbegrenzung (ulimit -f) jede Datei werden lässt");
        else if (failure.keptCopy.isEmpty())
            text += QStringLiteral(", und auch eine Kopie der alten Seite ließ sich nirgends ablegen");
        else
            text += QStringLiteral(". Die alte Seite liegt unversehrt in %1")
                            .arg(QString::fromUtf8(failure.keptCopy));
        break;
    }
    return text;
}

} // namespace

QString FailureText(const Failure &failure)
{
    if (failure.readingBack) {
        // The flag is cleared in a copy, so that the call below words the underlying failure and
        // does not come back into this branch. The recursion is one level deep, and the caller's
        // value stays as it was.
        Failure read = failure;
        read.readingBack = false;
        return FailureText(read)
                + QStringLiteral(": Überschrift, Unterzeile und Dateien der Seite wurden nicht "
                                 "übernommen");
    }
    // There is no default here on purpose of coverage: a compiler that checks switches over
    // enumerations can then name a Kind that was added without a sentence.
    switch (failure.kind) {
    case Failure::Kind::NoThreadLeft:
        return QStringLiteral("Das Laufwerk antwortet nicht: frühere Anfragen warten noch auf seine "
                              "Antwort. Bitte später noch einmal versuchen");
    case Failure::Kind::ThreadRefused:
        return QStringLiteral("Das System gibt Pomadux keinen Thread für diesen Schritt")
                + Reason(failure.error);
    case Failure::Kind::OutOfMemory:
        // The reason is fixed by the kind; failure.error is not read and need not be set.
        return SystemReason(ENOMEM);
    case Failure::Kind::Unexpected:
        return QStringLiteral("Unbekannter Fehler");
    case Failure::Kind::FolderUnreadable:
        return QStringLiteral("Verzeichnis „%1“ kann nicht geöffnet werden")
                       .arg(ShownName(failure.path))
                + Reason(failure.error);
    case Failure::Kind::FolderGone:
        return FolderGoneText(failure.path);
    case Failure::Kind::TextRefused:
        // The caption has to be the one PageTextCaption() gives, because TextRefusedNotice()
        // compares it with the headline's to choose between its two sentences on line breaks.
        return TextRefusedNotice(PageTextCaption(failure.field), failure.refusal);
    case Failure::Kind::PageNotCreated:
    case Failure::Kind::PageNotWritten:
    case Failure::Kind::PageOnlyWritable:
    case Failure::Kind::PageLocked:
    case Failure::Kind::PageReplacedMeanwhile:
    case Failure::Kind::PageReplacedSinceRead:
    case Failure::Kind::PageChangedSinceRead:
    case Failure::Kind::PageKeptReplaced:
    case Failure::Kind::PageHasOtherLinks:
        return PageText(failure);
    case Failure::Kind::PageNotOpened:
        // For this kind `path` is the folder, so the page's name is written out.
        return QStringLiteral("index.html wurde geschrieben, aber nicht geöffnet: ")
                + FolderGoneText(failure.path);
    case Failure::Kind::BrowserNotStarted:
        // The inner texts have their own "%1" filled before they become the outer "%2". An `error`
        // other than 0 means the opener never ran, and exitStatus is ignored; error 0 with
        // exitStatus 3 ends in "endete mit Status 3".
        return QStringLiteral("„%1“ wurde geschrieben, aber nicht im Browser geöffnet: %2")
                .arg(ShownName(failure.path),
                     failure.error != 0 ? QStringLiteral("xdg-open lässt sich nicht starten")
                                                  + Reason(failure.error)
                                        : QStringLiteral("Das Programm zum Öffnen endete mit Status %1")
                                                  .arg(failure.exitStatus));
    case Failure::Kind::PageChangedSinceSeen:
        return QStringLiteral("index.html wurde geändert, seit Pomadux die Seite gelesen hat: "
                              "nichts wurde geschrieben");
    case Failure::Kind::NotAFileOf:
        // Both names go into one arg() call, which fills the markers in a single pass. With two
        // calls in a row, a file named "%2" would have the folder put into its own name.
        return QStringLiteral("„%1“ ist keine Datei in „%2“")
                .arg(ShownName(failure.name), ShownName(failure.path));
    case Failure::Kind::LinkNotFollowed:
        return QStringLiteral("„%1“ in „%2“ ist ein symbolischer Link, dem Pomadux nicht folgt: er "
                              "oder ein Link auf seinem Weg gehört weder Ihnen noch dem Besitzer "
                              "dessen, worauf er zeigt")
                .arg(ShownName(failure.name), ShownName(failure.path));
    case Failure::Kind::ThePageItself:
        return QStringLiteral("„index.html“ ist die Seite selbst und wird nie verlinkt");
    case Failure::Kind::PageUnreadable:
        return QStringLiteral("In „%1“ gibt es keine lesbare index.html").arg(ShownName(failure.path))
                + Reason(failure.error);
    case Failure::Kind::NotOurPage:
        return QStringLiteral("index.html ist keine von Pomadux geschriebene Seite");
    }
    // Reached only with a value that is none of the enumerators, since each case above returns.
    return QStringLiteral("Unbekannter Fehler");
}
