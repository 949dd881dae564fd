#include "pagecommand.h"

#include "chosenfiles.h"
#include "directorylisting.h"
#include "directorypath.h"
#include "filesize.h"
#include "gorequest.h"
#include "indexpage.h"
#include "linebreaks.h"
#include "pagereading.h"
#include "publish.h"
#include "steptask.h"
#include "systemreason.h"
#include "visibletext.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSet>
#include <QString>
#include <QStringDecoder>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

// LeakSanitizer's, where the program is built with it; null otherwise.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

const char pageCommandUsage[] =
        "       pomadux --write VERZEICHNIS --headline TEXT [--subline TEXT] (--all | NAME...) [--print]\n"
        "       pomadux --update VERZEICHNIS [--add NAME...] [--all] [--print]\n";

const char pageCommandHelp[] =
        "  --write VERZEICHNIS  schreibt index.html in VERZEICHNIS, wie \"Go!\" im Fenster\n"
        "    --headline TEXT    die Überschrift\n"
        "    --subline TEXT     die Unterzeile (Zeilenumbrüche wie eingegeben)\n"
        "    --all              alle Dateien, wie \"alles markieren\"; sonst die NAMEN\n"
        "  --update VERZEICHNIS schreibt die index.html von VERZEICHNIS neu: mit ihrer\n"
        "                       Überschrift, ihrer Unterzeile und den Dateien, die noch da\n"
        "                       sind, jede mit ihrer Größe von jetzt\n"
        "    --add NAME...      hängt diese Dateien an\n"
        "    --all              nimmt alle Dateien, wie \"alles markieren\"\n"
        "  --print              gibt die Seite aus, statt index.html zu schreiben\n"
        "\n"
        "Rückgabewert: 0 geschrieben, 1 fehlgeschlagen, 2 falscher Aufruf, 130 abgebrochen.\n";

namespace {

constexpr char pageFileName[] = "index.html";

struct PageCommand
{
    bool update = false;
    QByteArray directory;
    std::optional<QByteArray> headline;
    std::optional<QByteArray> subline;
    bool all = false;
    bool print = false;
    QList<QByteArray> names; // NAME... of --write, --add NAME... of --update
};

// A failure of the command, said on standard error; the exit status.
struct CommandFailed
{
    int status;
    QByteArray message;
};

[[noreturn]] void WrongUsage(const QByteArray &message)
{
    throw CommandFailed{2, message + "\nAufruf: pomadux [--help | --version]\n" + pageCommandUsage};
}

QByteArray Quoted(const QByteArray &text)
{
    return "\xE2\x80\x9E" + text + "\xE2\x80\x9C";
}

// GNU style: "--option VALUE" or "--option=VALUE"; "--" ends the options.
PageCommand Parse(const QList<QByteArray> &arguments)
{
    PageCommand command;
    bool options = true;
    bool adding = false;
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        QByteArray argument = arguments.at(at);
        if (!options || !argument.startsWith("--")) {
            if (command.update && !adding)
                WrongUsage("pomadux: Namen nur nach --add: " + Quoted(argument));
            command.names << argument;
            continue;
        }
        if (argument == "--") {
            options = false;
            continue;
        }
        std::optional<QByteArray> attached;
        if (const qsizetype equals = argument.indexOf('='); equals > 0) {
            attached = argument.mid(equals + 1);
            argument.truncate(equals);
        }
        const auto value = [&]() -> QByteArray {
            if (attached)
                return *attached;
            if (at + 1 >= arguments.size())
                WrongUsage("pomadux: " + argument + " braucht einen Wert");
            return arguments.at(++at);
        };
        const auto once = [&](std::optional<QByteArray> &field) {
            if (field)
                WrongUsage("pomadux: " + argument + " ist doppelt angegeben");
            field = value();
        };
        if ((argument == "--write" || argument == "--update") && at == 0) {
            command.update = argument == "--update";
            command.directory = value();
        } else if (argument == "--headline" && !command.update) {
            once(command.headline);
        } else if (argument == "--subline" && !command.update) {
            once(command.subline);
        } else if (argument == "--add" && command.update && !attached) {
            adding = true;
        } else if ((argument == "--all" || argument == "--print") && !attached) {
            (argument == "--all" ? command.all : command.print) = true;
        } else {
            WrongUsage("pomadux: unbekanntes Argument " + Quoted(arguments.at(at)));
        }
    }
    if (command.directory.isEmpty())
        WrongUsage("pomadux: kein Verzeichnis angegeben");
    if (!command.update && !command.headline)
        WrongUsage("pomadux: --headline fehlt");
    if (!command.update && command.all == !command.names.isEmpty())
        WrongUsage("pomadux: entweder --all oder Namen von Dateien angeben");
    if (command.update && command.all && !command.names.isEmpty())
        WrongUsage("pomadux: --all und --add schließen sich aus");
    return command;
}

std::atomic<bool> interrupted = false;

void Interrupt(int)
{
    interrupted = true;
}

// Waits for a step as the window's dialog would, on standard error where
// that is a terminal; Ctrl+C cancels it where it still can be.
template<typename Result, typename StateOf>
StepOutcome<Result> Wait(StepTask<Result> &task, const StateOf &state)
{
    const bool terminal = ::isatty(STDERR_FILENO);
    QElapsedTimer clock;
    clock.start();
    QString shown;
    bool cancelRefused = false;
    while (!task.waitFor(100ms)) {
        if (interrupted && !cancelRefused) {
            if (task.cancel())
                break;
            cancelRefused = true;
        }
        if (terminal && clock.elapsed() >= 500) {
            QString text = state(cancelRefused);
            text.replace('\n', ' ');
            if (text != shown)
                std::fprintf(stderr, "\r%s\x1b[K", text.toUtf8().constData());
            shown = text;
        }
    }
    if (!shown.isEmpty())
        std::fputs("\r\x1b[K", stderr);
    StepOutcome<Result> outcome = task.outcome();
    if (outcome.end == StepEnd::Cancelled)
        throw CommandFailed{130, "pomadux: abgebrochen, nichts geändert"};
    if (outcome.end == StepEnd::Failed)
        throw CommandFailed{1, "pomadux: " + outcome.failure.toUtf8()};
    return outcome;
}

// The folder as the window reads it: the same files, in the same order,
// and the hidden names its Go needs.
DirectoryListing ReadFolder(const QByteArray &directory)
{
    QByteArray path = directory;
    if (!path.startsWith('/')) {
        char *here = ::getcwd(nullptr, 0);
        if (!here)
            throw CommandFailed{1, "pomadux: "
                                           + QStringLiteral("Verzeichnis „%1“ kann nicht geöffnet werden: %2")
                                                     .arg(ShownName(directory), SystemReason(errno))
                                                     .toUtf8()};
        path = QByteArray(here) + '/' + path;
        std::free(here);
    }
    const auto reading = std::make_shared<DirectoryReading>(NormalizedPath(path), IsPageLeftover);
    StepTask<DirectoryListing> task(
            [reading](StepControl &control) { return reading->read(control.stopToken()); });
    return std::move(*Wait(task, [reading](bool) { return reading->state().text; }).result);
}

// A page of ours for a million files is some 200 MB; nothing larger is
// read into memory.
constexpr qint64 largestPage = qint64(1) << 30;

// The page as it is in the folder: a regular file, not a link, FIFO or
// device that anybody may have put there under that name.
QByteArray ReadPage(const DirectoryListing &folder)
{
    const auto fail = [&folder](int error) {
        return CommandFailed{1, "pomadux: "
                                        + QStringLiteral("In „%1“ gibt es keine lesbare index.html: %2")
                                                  .arg(ShownName(folder.path), SystemReason(error))
                                                  .toUtf8()};
    };
    const int fd = ::openat(folder.directory->fd(), pageFileName,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw fail(errno);
    const auto closePage = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw fail(errno);
    if (!S_ISREG(status.st_mode))
        throw fail(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    if (status.st_size > largestPage)
        throw CommandFailed{1, "pomadux: index.html ist keine von Pomadux geschriebene Seite"};
    QByteArray page;
    char buffer[65536];
    for (;;) {
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            throw fail(errno);
        if (read == 0 || page.size() + read > largestPage)
            break;
        page.append(buffer, read);
    }
    return page;
}

QList<QByteArray> AllFiles(const DirectoryListing &folder)
{
    return CollectChosenFiles(folder.files, QList<bool>(folder.files.size(), true));
}

// The names the command asks for: each must be a file of the folder.
QList<QByteArray> CheckedNames(const QList<QByteArray> &names, const QSet<QByteArray> &files,
                               const DirectoryListing &folder)
{
    for (const QByteArray &name : names) {
        if (!files.contains(name))
            throw CommandFailed{1, "pomadux: " + QStringLiteral("„%1“ ist keine Datei in „%2“")
                                                        .arg(ShownName(name), ShownName(folder.path))
                                                        .toUtf8()};
    }
    return names;
}

// A text from the command line: UTF-8, as the terminal and the desktop
// give it; anything else would reach the page as replacement signs.
QString TextOf(const QByteArray &argument, const char *option)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(argument);
    if (utf8.hasError())
        WrongUsage(QByteArray("pomadux: ") + option + " ist kein gültiges UTF-8");
    return text;
}

GoRequest RequestOf(const PageCommand &command, const DirectoryListing &folder)
{
    // Only names given are checked against the files: putting a million
    // of them into a set for --all took a tenth of a second.
    const QSet<QByteArray> isFile = command.all
            ? QSet<QByteArray>()
            : QSet<QByteArray>(folder.files.begin(), folder.files.end());
    GoRequest request;
    request.folder = {folder.directory, folder.path, folder.hiddenKept,
                      folder.files.size() + folder.subdirectories.size() + folder.hiddenKept.size()};
    if (!command.update) {
        request.headline = TextOf(*command.headline, "--headline");
        request.subline = WithLf(TextOf(command.subline.value_or(QByteArray()), "--subline"));
        request.names = command.all ? AllFiles(folder) : CheckedNames(command.names, isFile, folder);
        return request;
    }
    const std::optional<PageContents> page = ReadBackIndexPage(ReadPage(folder));
    if (!page)
        throw CommandFailed{1, "pomadux: index.html ist keine von Pomadux geschriebene Seite"};
    request.headline = page->headline;
    request.subline = WithLf(page->subline);
    if (command.all) {
        request.names = AllFiles(folder);
        return request;
    }
    for (const QByteArray &name : page->names) {
        if (isFile.contains(name) && name != pageFileName)
            request.names << name;
        else
            std::fprintf(stderr, "pomadux: %s ist nicht mehr da und fällt weg\n",
                         Quoted(ShownName(name).toUtf8()).constData());
    }
    for (const QByteArray &name : CheckedNames(command.names, isFile, folder)) {
        if (!request.names.contains(name))
            request.names << name;
    }
    return request;
}

// The page's bytes on standard output, with the sizes as they are now.
void PrintPage(const GoRequest &request)
{
    if (const std::optional<RefusedText> refused = CheckTexts(request))
        throw CommandFailed{1, "pomadux: " + TextRefusedNotice(PageTextCaption(refused->field),
                                                               refused->why).toUtf8()};
    const QList<QByteArray> names = request.names;
    const auto lookedUp = std::make_shared<std::atomic<qsizetype>>(0);
    // The work holds the folder open until its thread ends.
    StepTask<QList<quint64>> sizes([folder = request.folder.open, names, lookedUp](StepControl &control) {
        return FileSizesOf(folder->fd(), names, control.stopToken(), lookedUp.get());
    });
    QList<quint64> known = std::move(*Wait(sizes, [&](bool cancelRefused) {
                                          return GoState(*lookedUp, names.size(), cancelRefused).text;
                                      }).result);
    PageLines lines;
    BuildIndexPage(request.headline, WithCrLf(request.subline), names, std::move(known), lines);
    const QByteArray bytes = lines.fileBytes();
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0)
        throw CommandFailed{1, "pomadux: Stream-Write-Fehler: " + SystemReason(errno).toUtf8()};
}

} // namespace

bool IsPageCommand(const QList<QByteArray> &arguments)
{
    if (arguments.isEmpty())
        return false;
    const QByteArray &first = arguments.first();
    return first == "--write" || first == "--update" || first.startsWith("--write=")
           || first.startsWith("--update=");
}

int RunPageCommand(const QList<QByteArray> &arguments)
{
    struct sigaction action {};
    action.sa_handler = Interrupt;
    ::sigaction(SIGINT, &action, nullptr);
    int status = 0;
    // Kept to the end of the process (see below).
    std::optional<DirectoryListing> folder;
    std::optional<GoRequest> request;
    std::optional<PublishStep> step;
    try {
        const PageCommand command = Parse(arguments);
        folder = ReadFolder(command.directory);
        request = RequestOf(command, *folder);
        if (command.print) {
            PrintPage(*request);
        } else {
            step.emplace(*request);
            Wait(step->task(), [&step](bool cancelRefused) { return step->state(cancelRefused).text; });
        }
    } catch (const CommandFailed &failed) {
        std::fprintf(stderr, "%s\n", failed.message.constData());
        status = failed.status;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "pomadux: %s\n", SystemReason(ENOMEM).toUtf8().constData());
        status = 1;
    }
    // The process ends here, with what it read and made still in memory:
    // the kernel takes that back at once, where freeing a million names one
    // by one took a twentieth of the command's time. Nor is a thread that
    // still waits for a share that hangs waited for. Under a sanitizer its
    // leak check runs first, as at any exit.
    std::fflush(nullptr);
    if (__lsan_do_leak_check)
        __lsan_do_leak_check();
    std::_Exit(status);
}
