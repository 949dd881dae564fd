/*
 * Sorts the arguments into one answer each: none starts the window, a known option prints to
 * standard output with status 0, and everything else prints to standard error with status 2.
 */
#include "commandline.h"

#include "pagecommand.h"
#include "version.h"

namespace {

const QByteArray usage = QByteArray("Aufruf: pomadux [--help | --version]\n") + pageCommandUsage;

const char help[] =
        "\n"
        "Pomadux macht eine schlichte HTML-Seite, die Dateien eines Verzeichnisses\n"
        "verlinkt. Ohne Argument öffnet es sein Fenster: Verzeichnis wählen,\n"
        "Dateien markieren, Überschrift und auf Wunsch eine Unterzeile eingeben und\n"
        "\"Go!\" drücken. Pomadux schreibt index.html in das Verzeichnis, zeigt den\n"
        "HTML-Code und öffnet die Seite im Browser.\n"
        "\n"
        "Ohne Fenster und ohne grafische Sitzung schreibt es die Seite auch aus einem\n"
        "Skript, mit denselben Bytes und derselben Sorgfalt:\n"
        "\n"
        "  --help               zeigt diese Hilfe\n"
        "  --version            zeigt die Version\n";

} // namespace

CommandLineAnswer AnswerCommandLine(const QList<QByteArray> &arguments)
{
    if (arguments.isEmpty())
        return {true};
    // Counted before any argument is read, so "--help" followed by a second argument is an error
    // too.
    if (arguments.size() > 1)
        return {false, 2, {}, QByteArray("pomadux: zu viele Argumente\n") + usage};
    if (arguments.first() == "--help")
        return {false, 0, usage + help + pageCommandHelp};
    if (arguments.first() == "--version")
        return {false, 0, "pomadux " POMADUX_VERSION "\n"};
    // The escaped bytes are the German quotation marks in UTF-8; the argument goes between them
    // byte for byte, without being decoded.
    return {false, 2, {},
            "pomadux: unbekanntes Argument \xE2\x80\x9E" + arguments.first() + "\xE2\x80\x9C\n" + usage};
}
