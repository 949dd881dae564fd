#include "commandline.h"

#include "version.h"

namespace {

const char usage[] = "Aufruf: pomadux [--help | --version]\n";

const char help[] =
        "\n"
        "Pomadux macht eine schlichte HTML-Seite, die Dateien eines Verzeichnisses\n"
        "verlinkt. Ohne Argument öffnet es sein Fenster: Verzeichnis wählen,\n"
        "Dateien markieren, Überschrift und auf Wunsch eine Unterzeile eingeben und\n"
        "\"Go!\" drücken. Pomadux schreibt index.html in das Verzeichnis, zeigt den\n"
        "HTML-Code und öffnet die Seite im Browser.\n"
        "\n"
        "  --help     zeigt diese Hilfe\n"
        "  --version  zeigt die Version\n";

} // namespace

CommandLineAnswer AnswerCommandLine(const QList<QByteArray> &arguments)
{
    if (arguments.isEmpty())
        return {true};
    if (arguments.size() > 1)
        return {false, 2, {}, QByteArray("pomadux: zu viele Argumente\n") + usage};
    if (arguments.first() == "--help")
        return {false, 0, QByteArray(usage) + help};
    if (arguments.first() == "--version")
        return {false, 0, "pomadux " POMADUX_VERSION "\n"};
    return {false, 2, {},
            "pomadux: unbekanntes Argument \xE2\x80\x9E" + arguments.first() + "\xE2\x80\x9C\n" + usage};
}
