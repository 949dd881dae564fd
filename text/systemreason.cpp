/*
 * Looks up an errno value in a fixed table and gives its German text, or a numbered stand-by text
 * where the table has no entry. The error names include ones that only Linux defines, such as
 * EMEDIUMTYPE and EUCLEAN, so the table ties this code to that platform.
 */
#include "systemreason.h"

#include <QHash>

#include <cerrno>

// A table of our own rather than the C library's catalogue: that one
// answers in German only where a German locale has been generated, and most
// systems of users in other locales have none.
QString SystemReason(int error)
{
    // Built once, at the first call, and only read afterwards, so calls from several threads can
    // share it. Each number should stand here once, as a later entry with the same key replaces
    // the earlier one. Some names share a number on Linux: EAGAIN also answers for EWOULDBLOCK,
    // and ENOTSUP for EOPNOTSUPP.
    static const QHash<int, const char *> reasons{
            {EPERM, "Die Operation ist nicht erlaubt"},
            {ENOENT, "Datei oder Verzeichnis nicht gefunden"},
            {EINTR, "Unterbrechung während des Betriebssystemaufrufs"},
            {EIO, "Eingabe-/Ausgabefehler"},
            {ENXIO, "Kein passendes Gerät bzw. keine passende Adresse gefunden"},
            {EBADF, "Ungültiger Dateideskriptor"},
            {EAGAIN, "Die Ressource ist zur Zeit nicht verfügbar"},
            {ENOMEM, "Nicht genügend Hauptspeicher verfügbar"},
            {EACCES, "Keine Berechtigung"},
            {EFAULT, "Ungültige Adresse"},
            {EBUSY, "Das Gerät oder die Ressource ist belegt"},
            {EEXIST, "Die Datei existiert bereits"},
            {EXDEV, "Ungültiger Link über Gerätegrenzen hinweg"},
            {ENODEV, "Kein passendes Gerät gefunden"},
            {ENOTDIR, "Ist kein Verzeichnis"},
            {EISDIR, "Ist ein Verzeichnis"},
            {EINVAL, "Das Argument ist ungültig"},
            {ENFILE, "Zu viele offene Dateien im System"},
            {EMFILE, "Zu viele offene Dateien"},
            {ETXTBSY, "Das Programm kann nicht ausgeführt oder verändert werden (busy)"},
            {EFBIG, "Die Datei ist zu groß"},
            {ENOSPC, "Auf dem Gerät ist kein Speicherplatz mehr verfügbar"},
            {EROFS, "Das Dateisystem ist nur lesbar"},
            {EPIPE, "Datenübergabe unterbrochen (broken pipe)"},
            {EMLINK, "Zu viele Links"},
            {ENAMETOOLONG, "Der Dateiname ist zu lang"},
            {ENOTEMPTY, "Das Verzeichnis ist nicht leer"},
            {ELOOP, "Zu viele Ebenen aus symbolischen Links"},
            {EOVERFLOW, "Der Wert ist zu groß für den definierten Datentyp"},
            {EDQUOT, "Der zugewiesene Plattenplatz (Quota) ist überschritten"},
            {ESTALE, "Veraltete Dateizugriffsnummer (file handle)"},
            {ENOTCONN, "Der Socket ist nicht verbunden"},
            {ETIMEDOUT, "Die Wartezeit für die Verbindung ist abgelaufen"},
            {ECONNREFUSED, "Verbindungsaufbau abgelehnt"},
            {ECONNRESET, "Die Verbindung wurde vom Kommunikationspartner zurückgesetzt"},
            {EHOSTDOWN, "Der Rechner ist nicht aktiv"},
            {EHOSTUNREACH, "Keine Route zum Zielrechner"},
            {ENETDOWN, "Das Netzwerk ist nicht aktiv"},
            {ENETUNREACH, "Das Netzwerk ist nicht erreichbar"},
            {ENOMEDIUM, "Kein Medium gefunden"},
            {EMEDIUMTYPE, "Falscher Medien-Typ"},
            {EREMOTEIO, "Ein-/Ausgabefehler der Gegenstelle (remote)"},
            {ENOLINK, "Der Link wurde beschädigt"},
            {EPROTO, "Protokollfehler"},
            {ENOTSUP, "Die Operation wird nicht unterstützt"},
            {ENOSYS, "Die angeforderte Funktion ist nicht implementiert"},
            {EUCLEAN, "Die Struktur muss bereinigt werden"},
            {ENOKEY, "Der notwendige Schlüssel ist nicht verfügbar"},
            {EKEYEXPIRED, "Der Schlüssel ist nicht mehr gültig"},
            {EKEYREVOKED, "Der Schlüssel wurde widerrufen"},
            {ECANCELED, "Die Operation wird abgebrochen"},
            {ENODATA, "Keine Daten verfügbar"},
            {ENOLCK, "Keine Sperren verfügbar"},
            {EDEADLK, "Verklemmung beim Zugriff auf eine Ressource vermieden"},
            {EILSEQ, "Ungültiges oder unvollständiges Multi-Byte- oder Wide-Zeichen"},
    };
    // value() gives a null pointer for a key that is not in the table, and does not insert one.
    // The texts hold umlauts and are UTF-8 in memory, so they have to be decoded as such; read as
    // Latin-1, each umlaut would turn into two wrong characters.
    if (const char *reason = reasons.value(error))
        return QString::fromUtf8(reason);
    // The number is kept so that the error can still be looked up: 9999 reads "Systemfehler 9999".
    // Error 0 ends here too, as "Systemfehler 0", so a caller that may have no error has to check
    // first, as Reason() in failuretext.cpp does.
    return QStringLiteral("Systemfehler %1").arg(error);
}
