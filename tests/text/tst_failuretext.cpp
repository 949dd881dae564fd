// The sentences made of failures: the system's reason where it gave one,
// names shown as the lists show them, and what became of a page that was
// overwritten in place.

#include "failuretext.h"

#include <QTest>

#include <cerrno>

// Lets a Failure be a column of the test table: stored by newRow, fetched again by QFETCH.
Q_DECLARE_METATYPE(Failure)

namespace {

// Sets what most rows need. An error of 0 stands for a system that gave no reason; rows that need
// further fields, such as keptCopy or name, set them on the result.
Failure Make(Failure::Kind kind, const QByteArray &path, int error = 0,
             Failure::InPlace inPlace = Failure::InPlace::No)
{
    Failure failure{kind, path};
    failure.error = error;
    failure.inPlace = inPlace;
    return failure;
}

} // namespace

// Qt Test pairs the two slots by name: sentences_data() fills the table once, then sentences()
// runs for each of its rows, so a new case needs only a new row.
class TestFailureText : public QObject
{
    Q_OBJECT

private slots:
    void sentences_data();
    void sentences();
};

void TestFailureText::sentences_data()
{
    // The column names must be the variable names that sentences() fetches. The expected sentences
    // end without a full stop, even where they consist of several.
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QString>("sentence");

    using Kind = Failure::Kind;
    QTest::newRow("page not created, with the reason")
            << Make(Kind::PageNotCreated, "index.html", EACCES)
            << "Datei index.html kann nicht erstellt werden: Keine Berechtigung";
    // With error left at 0 the colon goes too, not only the reason after it.
    QTest::newRow("page not created, the system gave no reason")
            << Make(Kind::PageNotCreated, "index.html") << "Datei index.html kann nicht erstellt werden";
    QTest::newRow("a full disk, in place and written back")
            << Make(Kind::PageNotWritten, "index.html", ENOSPC, Failure::InPlace::Unchanged)
            << "Stream-Write-Fehler: Auf dem Gerät ist kein Speicherplatz mehr verfügbar. index.html "
               "ist unverändert";
    // Two different errors, so that a mix-up shows: EIO is why the new page could not be written,
    // ENOSPC, in the brackets, why the old one could not be put back.
    Failure lost = Make(Kind::PageNotWritten, "index.html", EIO, Failure::InPlace::Incomplete);
    lost.restoreError = ENOSPC;
    lost.keptCopy = "/home/a/.cache/pomadux/index.html.alt-x1";
    QTest::newRow("in place, not written back, a copy kept")
            << lost
            << "Stream-Write-Fehler: Eingabe-/Ausgabefehler. Auch die alte Seite ließ sich nicht "
               "zurückschreiben (Auf dem Gerät ist kein Speicherplatz mehr verfügbar): index.html ist "
               "jetzt unvollständig. Die alte Seite liegt unversehrt in "
               "/home/a/.cache/pomadux/index.html.alt-x1";
    // Each row keeps its own copy of the failure as it was when streamed in, so changing `lost`
    // here leaves the row above alone. Both errors carry over, and only the ending of the sentence
    // changes.
    lost.keptCopy.clear();
    QTest::newRow("in place, not written back, no copy")
            << lost
            << "Stream-Write-Fehler: Eingabe-/Ausgabefehler. Auch die alte Seite ließ sich nicht "
               "zurückschreiben (Auf dem Gerät ist kein Speicherplatz mehr verfügbar): index.html ist "
               "jetzt unvollständig, und auch eine Kopie der alten Seite ließ sich nirgends ablegen";
    // Builds on the cleared keptCopy: there is still no copy, but now the sentence names the limit
    // as the cause.
    lost.copyBeyondLimit = true;
    QTest::newRow("in place, not written back, no copy under the file size limit")
            << lost
            << "Stream-Write-Fehler: Eingabe-/Ausgabefehler. Auch die alte Seite ließ sich nicht "
               "zurückschreiben (Auf dem Gerät ist kein Speicherplatz mehr verfügbar): index.html ist "
               "jetzt unvollständig, und eine Kopie der alten Seite ist größer, als die "
               "Dateigrößenbegrenzung (ulimit -f) jede Datei werden lässt";
    // No lock says that anybody writes: it says who is in the way.
    QTest::newRow("locked by another program")
            << Make(Kind::PageLocked, "index.html") << "index.html ist von einem anderen Programm gesperrt";
    // The same kind as the row above; readingBack alone adds what was not taken over from the
    // page.
    Failure notTaken = Make(Kind::PageLocked, "index.html");
    notTaken.readingBack = true;
    QTest::newRow("locked, as it was to be read back")
            << notTaken
            << "index.html ist von einem anderen Programm gesperrt: Überschrift, Unterzeile und "
               "Dateien der Seite wurden nicht übernommen";
    // Three kinds for a page replaced by others, told apart by what became of the writing: here
    // something was written but is not in index.html, while in the next two nothing was written at
    // all.
    QTest::newRow("replaced while rewritten in place")
            << Make(Kind::PageReplacedMeanwhile, "index.html")
            << "Während index.html neu geschrieben wurde, hat ein anderes Programm die Seite ersetzt: "
               "was geschrieben wurde, steht nicht in index.html";
    QTest::newRow("replaced since it was read")
            << Make(Kind::PageReplacedSinceRead, "index.html")
            << "index.html wurde durch eine andere Datei ersetzt, seit Pomadux die Seite gelesen hat: "
               "nichts wurde geschrieben";
    QTest::newRow("replaced again and again")
            << Make(Kind::PageKeptReplaced, "index.html")
            << "index.html wurde immer wieder durch eine andere Datei ersetzt, während Pomadux die "
               "Seite neu schreiben wollte: nichts wurde geschrieben";
    // Here restoreError stays unset, as the old page was not put back: the only reason given is
    // the one from `error`.
    QTest::newRow("the new page cut, the cut not synced")
            << Make(Kind::PageNotWritten, "index.html", EIO, Failure::InPlace::NewNotSynced)
            << "Stream-Write-Fehler: Eingabe-/Ausgabefehler. index.html ist die neue Seite, ganz, doch ob "
               "sie so auf dem Datenträger steht, ist nicht sicher; die alte Seite ist größer, als die "
               "Dateigrößenbegrenzung (ulimit -f) sie zurückschreiben ließe";
    // Both errors are EIO, so the same reason must appear twice: once for the failed write, once
    // in brackets for the doubt about the restored page.
    Failure unsynced = Make(Kind::PageNotWritten, "index.html", EIO, Failure::InPlace::RestoredNotSynced);
    unsynced.restoreError = EIO;
    unsynced.keptCopy = "/tmp/pomadux-index.html.alt-x1";
    QTest::newRow("written back, not synced, a copy kept")
            << unsynced
            << "Stream-Write-Fehler: Eingabe-/Ausgabefehler. Die alte Seite wurde zurückgeschrieben, doch "
               "ob sie so auf dem Datenträger steht, ist nicht sicher (Eingabe-/Ausgabefehler). Die alte "
               "Seite liegt unversehrt in /tmp/pomadux-index.html.alt-x1";
    // No file is involved, so the path is empty and the sentence has only the reason to add.
    QTest::newRow("no thread for a step")
            << Make(Kind::ThreadRefused, {}, EAGAIN)
            << "Das System gibt Pomadux keinen Thread für diesen Schritt: Die Ressource ist zur Zeit "
               "nicht verfügbar";
    // The path is the folder and `name` the entry in it; the sentence quotes them separately
    // instead of joining them.
    Failure notFollowed = Make(Kind::LinkNotFollowed, "/srv/www");
    notFollowed.name = "k";
    QTest::newRow("a link not followed")
            << notFollowed
            << "„k“ in „/srv/www“ ist ein symbolischer Link, dem Pomadux nicht folgt: er oder ein Link "
               "auf seinem Weg gehört weder Ihnen noch dem Besitzer dessen, worauf er zeigt";
    // The byte E4 followed by "s" is not valid UTF-8, yet the sentence must show it as "ä", its
    // Latin-1 reading, and not as a replacement character.
    QTest::newRow("a folder whose name is not UTF-8")
            << Make(Kind::FolderUnreadable, "/srv/Pr\xE4sentation", ENOENT)
            << "Verzeichnis „/srv/Präsentation“ kann nicht geöffnet werden: Datei oder Verzeichnis "
               "nicht gefunden";
    QTest::newRow("written, not opened") << Make(Kind::PageNotOpened, "/srv/www")
                                         << "index.html wurde geschrieben, aber nicht geöffnet: Der "
                                            "Ordner „/srv/www“ wurde gelöscht oder verschoben";
    // The line break must come out as the visible sign "␊", which keeps the message on one line.
    Failure notAFile = Make(Kind::NotAFileOf, "/srv/www");
    notAFile.name = "a\nb";
    QTest::newRow("no file of the folder, its name with a line break")
            << notAFile << "„a␊b“ ist keine Datei in „/srv/www“";
    // Neither a path nor an error: `field` and `refusal` choose the words. The limit stands in the
    // expected text as a number with German grouping, so a change to it has to be made here as
    // well.
    Failure refused = Make(Kind::TextRefused, {});
    refused.field = PageTextField::Subline;
    refused.refusal = TextRefusal::TooLong;
    QTest::newRow("a text too long")
            << refused
            << "Der Text in „Subline“ kann höchstens 100.000 Zeichen lang sein; die Eingabe wurde "
               "nicht übernommen";
}

// Compares the whole sentence exactly, so a changed comma, quotation mark or space in the wording
// fails its row.
void TestFailureText::sentences()
{
    QFETCH(Failure, failure);
    QFETCH(QString, sentence);
    QCOMPARE(FailureText(failure), sentence);
}

// Runs without an application object, so FailureText() is tested here with none in existence.
QTEST_APPLESS_MAIN(TestFailureText)

#include "tst_failuretext.moc"
