/*
 * Turns the program's arguments into one answer: open the window, perhaps in a folder, or print a
 * text and leave with a status. The checks run in a fixed order, and the first that applies
 * returns. Help and version go to standard output with status 0, and each refusal goes to standard
 * error with status 2, followed by the usage lines.
 */
#include "commandline.h"

#include "directorypath.h"
#include "pagecommand.h"
#include "version.h"

namespace {

const QByteArray usage =
        QByteArray("Aufruf: pomadux [--help | --version | VERZEICHNIS | DATEI]\n") + pageCommandUsage;

const char help[] =
        "\n"
        "Pomadux macht eine schlichte HTML-Seite, die Dateien eines Verzeichnisses\n"
        "verlinkt. Ohne Argument öffnet es sein Fenster im Home-Verzeichnis, mit\n"
        "einem VERZEICHNIS dort, mit einer DATEI in deren Verzeichnis, die Datei\n"
        "markiert: Verzeichnis wählen, Dateien markieren, Überschrift\n"
        "und auf Wunsch eine Unterzeile eingeben und \"Go!\" drücken. Pomadux\n"
        "schreibt index.html in das Verzeichnis, zeigt den HTML-Code und öffnet die\n"
        "Seite im Browser.\n"
        "\n"
        "Ohne Fenster und ohne grafische Sitzung schreibt es die Seite auch aus einem\n"
        "Skript, mit denselben Bytes und derselben Sorgfalt:\n"
        "\n"
        "  --help               zeigt diese Hilfe\n"
        "  --version            zeigt die Version\n";

} // namespace

CommandLineAnswer AnswerCommandLine(const QList<QByteArray> &arguments)
{
    QList<QByteArray> given = arguments;
    // "--" ends the options: a folder may begin with a dash.
    const bool optionsEnded = !given.isEmpty() && given.first() == "--";
    if (optionsEnded)
        given.removeFirst();
    // Reached by "--" alone too; the start folder stays empty, which stands for the home folder.
    if (given.isEmpty())
        return {true};
    // Counted once a leading "--" is gone, so "-- a" passes, while "--help a" is refused before
    // the option is looked at.
    if (given.size() > 1)
        return {false, 2, {}, QByteArray("pomadux: zu viele Argumente\n") + usage};
    const QByteArray &argument = given.first();
    if (!optionsEnded && argument == "--help")
        return {false, 0, usage + help + pageCommandHelp};
    if (!optionsEnded && argument == "--version")
        return {false, 0, "pomadux " POMADUX_VERSION "\n"};
    // Refused here because an empty start folder would otherwise open the home folder without a
    // word.
    if (argument.isEmpty())
        return {false, 2, {}, QByteArray("pomadux: kein Verzeichnis angegeben\n") + usage};
    // A lone "-" ends here as well; "-- -x" passes and names a folder.
    if (!optionsEnded && argument.startsWith('-'))
        return {false, 2, {},
                "pomadux: unbekanntes Argument \xE2\x80\x9E" + argument + "\xE2\x80\x9C\n" + usage};
    CommandLineAnswer answer{true};
    // A working directory that is gone: the path stays as given, and is
    // not shown.
    answer.startFolder = PathFromRoot(argument).value_or(argument);
    return answer;
}
