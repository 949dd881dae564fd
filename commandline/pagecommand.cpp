#include "pagecommand.h"

#include "chosenfiles.h"
#include "directorylisting.h"
#include "directorypath.h"
#include "endingsignals.h"
#include "filesize.h"
#include "gorequest.h"
#include "indexpage.h"
#include "linebreaks.h"
#include "pagegivenback.h"
#include "pagereading.h"
#include "publish.h"
#include "steptask.h"
#include "failuretext.h"
#include "terminalsteps.h"
#include "threadslot.h"
#include "visibletext.h"
#include "wording.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSet>
#include <QString>
#include <QStringDecoder>

#include <atomic>
#include <cerrno>
#include <climits>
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
        "Rückgabewert: 0 geschrieben, 1 fehlgeschlagen, 2 falscher Aufruf.\n"
        "Ctrl+C, SIGTERM, SIGHUP und SIGQUIT brechen ab, solange die Seite noch nicht\n"
        "ersetzt wird; eine Seite, die schon ersetzt wird, wird erst fertig geschrieben\n"
        "(oder bleibt die alte). Dann endet Pomadux durch das Signal (130 für Ctrl+C).\n";

namespace {

// How many of the rows that fall away --update names, one line each.
constexpr qsizetype rowsNamed = 10;

// The arguments as parsed, still raw bytes: whether the texts are UTF-8 and the names are files of
// the folder is checked in RequestOf(), once the folder has been read. A headline given as an
// empty text counts as given, unlike one left out.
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

// Status 2 and the usage text, for a call that is wrong in itself; a well-formed call that fails
// later ends with 1.
[[noreturn]] void WrongUsage(const QByteArray &message)
{
    throw CommandFailed{2, message + "\nAufruf: pomadux [--help | --version]\n" + pageCommandUsage};
}

// German quotation marks as UTF-8 bytes, U+201E before the text and U+201C after it.
QByteArray Quoted(const QByteArray &text)
{
    return "\xE2\x80\x9E" + text + "\xE2\x80\x9C";
}

// GNU style: "--option VALUE" or "--option=VALUE"; "--" ends the options.
PageCommand Parse(const QList<QByteArray> &arguments)
{
    PageCommand command;
    // "--" turns options off for the rest, so that a file named "--all" can be given. --add turns
    // adding on for the rest, so names may also follow a later --print. A single dash starts no
    // option: "-x" is a name.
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
        // Split at the first equals sign: "--headline=a=b" is the option --headline with the value
        // "a=b".
        std::optional<QByteArray> attached;
        if (const qsizetype equals = argument.indexOf('='); equals > 0) {
            attached = argument.mid(equals + 1);
            argument.truncate(equals);
        }
        // Without an attached value the next argument is taken, whatever it looks like:
        // "--headline --all" makes "--all" the headline. Taking it moves `at` on, so this may be
        // called once per option.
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
        // Accepted as the first argument alone, so that `update` is settled before the options
        // below are judged by it. Further on the same word is an unknown argument.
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
            // The argument as it was typed; `argument` may have lost its "=..." by now.
            WrongUsage("pomadux: unbekanntes Argument " + Quoted(arguments.at(at)));
        }
    }
    // Also catches an empty value, as in "--write=", which ReadFolder() would join to the current
    // directory.
    if (command.directory.isEmpty())
        WrongUsage("pomadux: kein Verzeichnis angegeben");
    if (!command.update && !command.headline)
        WrongUsage("pomadux: --headline fehlt");
    // Refuses both and neither in one comparison: --all with a name is true == true, no --all and
    // no name is false == false.
    if (!command.update && command.all == !command.names.isEmpty())
        WrongUsage("pomadux: entweder --all oder Namen von Dateien angeben");
    // Neither of them is fine here: the page then keeps its own files that are still there.
    if (command.update && command.all && !command.names.isEmpty())
        WrongUsage("pomadux: --all und --add schließen sich aus");
    return command;
}

// The reading of the folder as the window reads it: the same files, in the
// same order, and the hidden names its Go needs. A relative folder is
// taken from the working directory.
std::shared_ptr<DirectoryReading> FolderReading(const QByteArray &directory)
{
    const std::optional<QByteArray> path = PathFromRoot(directory);
    // Deeper than a path may be long, a folder the working directory leads
    // to is opened from there, and called as given.
    if ((!path && errno == ENAMETOOLONG) || (path && path->size() >= PATH_MAX))
        return std::make_shared<DirectoryReading>(DirectoryPlace{directory, nullptr, directory},
                                                  IsPageLeftover);
    if (!path)
        throw Failed(Failure::Kind::FolderUnreadable, directory, errno);
    return std::make_shared<DirectoryReading>(*path, IsPageLeftover);
}

QList<QByteArray> AllFiles(const DirectoryListing &folder)
{
    // A mark for each file, all of them set.
    return CollectChosenFiles(folder.files, QList<bool>(folder.files.size(), true));
}

// The names the command asks for: each must be a file of the folder, and
// none the page itself, which the window never lets anyone choose.
QList<QByteArray> CheckedNames(const QList<QByteArray> &names, const QSet<QByteArray> &files,
                               const DirectoryListing &folder)
{
    for (const QByteArray &name : names) {
        if (IsThePage(name))
            throw Failed(Failure::Kind::ThePageItself, folder.path);
        if (!files.contains(name)) {
            Failure refused{folder.linksNotFollowed.contains(name) ? Failure::Kind::LinkNotFollowed
                                                                   : Failure::Kind::NotAFileOf,
                            folder.path};
            refused.name = name;
            throw Failed(refused);
        }
    }
    return names;
}

// A text from the command line: UTF-8, as the terminal and the desktop
// give it; anything else would reach the page as replacement signs.
QString TextOf(const QByteArray &argument, const char *option)
{
    // Stateless makes a character cut off at the end an error instead of keeping it for a next
    // call; ConvertInitialBom keeps a leading byte order mark as a character.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoding happens in this conversion to QString, so hasError() has nothing to tell before
    // it.
    QString text = utf8(argument);
    if (utf8.hasError())
        WrongUsage(QByteArray("pomadux: ") + option + " ist kein gültiges UTF-8");
    return text;
}

GoRequest RequestOf(const PageCommand &command, const DirectoryListing &folder,
                    const std::optional<PageGivenBack> &page)
{
    // Only names given are checked against the files: putting a million
    // of them into a set for --all took a tenth of a second.
    const QSet<QByteArray> isFile = command.names.isEmpty()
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
    request.headline = page->headline;
    request.subline = page->subline;
    if (command.all) {
        request.names = AllFiles(folder);
        return request;
    }
    request.names = page->names;
    // The rows that fall away, the first of them by name: a page of a
    // folder emptied, or one planted with millions of rows, gives a few
    // lines, not one for each row.
    qsizetype told = 0;
    for (const QByteArray &name : page->notFollowed) {
        if (told++ < rowsNamed)
            std::fprintf(stderr, "pomadux: %s ist ein symbolischer Link, dem Pomadux nicht folgt, "
                                 "und fällt weg\n",
                         Quoted(ShownName(name).toUtf8()).constData());
    }
    for (const QByteArray &name : page->gone) {
        if (told++ < rowsNamed)
            std::fprintf(stderr, "pomadux: %s ist nicht mehr da und fällt weg\n",
                         Quoted(ShownName(name).toUtf8()).constData());
    }
    if (const qsizetype more = told - rowsNamed; more == 1)
        std::fputs("pomadux: und 1 weitere Zeile fällt weg\n", stderr);
    else if (more > 1)
        std::fprintf(stderr, "pomadux: und %s weitere Zeilen fallen weg\n", Counted(more).toUtf8().constData());
    for (const QByteArray &name : CheckedNames(command.names, isFile, folder)) {
        if (!request.names.contains(name))
            request.names << name;
    }
    return request;
}

// Whether standard output was closed when the program started.
bool outputClosed = false;

// Standard input, output and error open, as every descriptor the program
// opens later would otherwise take their numbers, and the page go there.
void KeepStandardStreamsTaken()
{
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            outputClosed = true;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

// The page's bytes on standard output.
void PrintPage(const GoRequest &request, QList<quint64> sizes)
{
    if (outputClosed)
        throw Failed(Failure::Kind::PageNotWritten, {}, EBADF);
    PageLines lines;
    BuildIndexPage(request.headline, WithCrLf(request.subline), request.names, std::move(sizes), lines);
    const QByteArray bytes = lines.fileBytes();
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0)
        throw Failed(Failure::Kind::PageNotWritten, {}, errno);
}

// What the command reads before it writes: the folder and, for --update,
// its page taken back.
struct CommandReading
{
    DirectoryListing folder;
    std::optional<PageGivenBack> page;
    PageStamp pageRead; // the file it was read from
};

// Runs the command's steps one after the other, each followed from the
// event loop to its end, and leaves that loop with the exit status.
class CommandRun : public QObject
{
public:
    explicit CommandRun(PageCommand command) : m_command(std::move(command)) {}

    void start()
    {
        report([this] { read(); });
    }

    // The signal that asked the program to end, and must end it once the
    // command's outcome is decided; 0 where none came.
    int interruptedBy() const { return m_steps.interruptedBy(); }

private:
    // The folder, and the page where it is taken back, in one step.
    void read()
    {
        const auto reading = FolderReading(m_command.directory);
        const auto task = std::make_shared<StepTask<CommandReading>>(
                [reading, update = m_command.update](StepControl &control) {
                    CommandReading read{reading->read(control.stopToken()), {}};
                    // Stopped, the reading returned what had answered.
                    ThrowIfCancelled(control);
                    if (update) {
                        const std::optional<PageContents> page = ReadBackIndexPage(ReadPageFile(
                                read.folder.directory->fd(), read.folder.path, control.stopToken(), &read.pageRead));
                        ThrowIfCancelled(control);
                        if (page)
                            read.page = GivenBack(*page, read.folder.files, read.folder.linksNotFollowed);
                        if (!read.page)
                            throw Failed(Failure::Kind::NotOurPage, read.folder.path);
                    }
                    return read;
                });
        follow(task, *task, [reading](bool) { return reading->state(); },
               [this](CommandReading &read) {
                   GoRequest request = RequestOf(m_command, read.folder, read.page);
                   // Made from the page read: written over that page, or not at all.
                   if (read.page)
                       request.madeFrom = read.pageRead;
                   if (const std::optional<Failure> refused = CheckTexts(request))
                       throw Failed(*refused);
                   if (m_command.print)
                       lookUpSizes(request);
                   else
                       write(request);
               });
    }

    void write(const GoRequest &request)
    {
        const auto step = std::make_shared<PublishStep>(request);
        follow(step, step->task(), [step](bool cancelRefused) { return step->state(cancelRefused); },
               [this](QUrl &) { finish(0); });
    }

    // The sizes as they are now, for the page on standard output.
    void lookUpSizes(const GoRequest &request)
    {
        const auto lookedUp = std::make_shared<std::atomic<qsizetype>>(0);
        // The work holds the folder open until its thread ends.
        const auto task = std::make_shared<StepTask<QList<quint64>>>(
                [folder = request.folder.open, path = request.folder.path, names = request.names,
                 lookedUp](StepControl &control) {
                    try {
                        return FileSizesOf(folder->fd(), names, control.stopToken(), lookedUp.get());
                    } catch (const Failed &failed) {
                        // A file swapped for a link that is not followed
                        // meanwhile: the sizes know its name, not its folder.
                        Failure notFollowed = failed.failure();
                        notFollowed.path = path;
                        throw Failed(notFollowed);
                    }
                });
        follow(task, *task,
               [lookedUp, files = request.names.size()](bool cancelRefused) {
                   return GoState(*lookedUp, files, cancelRefused);
               },
               [this, request](QList<quint64> &sizes) {
                   PrintPage(request, std::move(sizes));
                   finish(0);
               });
    }

    // Follows `task`, which `owner` keeps alive, and goes on with `then`
    // where it is done; a step cancelled or failed ends the command.
    template<typename Result, typename Then>
    void follow(std::shared_ptr<const void> owner, StepTask<Result> &task, StepFollowing::StateOf state,
                Then then)
    {
        m_steps.follow(task, std::move(state), this, [this, owner, &task, then] {
            StepOutcome<Result> outcome = task.outcome();
            if (outcome.end == StepEnd::Cancelled) {
                std::fputs("pomadux: abgebrochen, nichts geändert\n", stderr);
                finish(130);
            } else if (outcome.end == StepEnd::Failed) {
                finish(*outcome.failure);
            } else {
                report([&] { then(*outcome.result); });
            }
        });
    }

    // Runs a part of the command; what it throws ends the command.
    void report(const std::function<void()> &part)
    {
        try {
            part();
        } catch (const CommandFailed &failed) {
            std::fprintf(stderr, "%s\n", failed.message.constData());
            finish(failed.status);
        } catch (const Failed &failed) {
            finish(failed.failure());
        } catch (const std::bad_alloc &) {
            finish(Failure{Failure::Kind::OutOfMemory});
        }
    }

    void finish(const Failure &failure)
    {
        std::fprintf(stderr, "pomadux: %s\n", FailureText(failure).toUtf8().constData());
        finish(1);
    }
    void finish(int status) { QCoreApplication::exit(status); }

    const PageCommand m_command;
    TerminalStepFollower m_steps;
};

} // namespace

bool IsPageCommand(const QList<QByteArray> &arguments)
{
    if (arguments.isEmpty())
        return false;
    const QByteArray &first = arguments.first();
    // The whole word or the word with "=": "--writes" is not taken. The first argument alone
    // decides, as Parse() accepts the two nowhere else.
    return first == "--write" || first == "--update" || first.startsWith("--write=")
           || first.startsWith("--update=");
}

int RunPageCommand(const QList<QByteArray> &arguments)
{
    KeepStandardStreamsTaken();
    // A reader of --print that stops early ends the writing with EPIPE,
    // which says why, not the program by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    PageCommand command;
    try {
        command = Parse(arguments);
    } catch (const CommandFailed &failed) {
        std::fprintf(stderr, "%s\n", failed.message.constData());
        return failed.status;
    }
    // An event loop, for the steps to report back to; no display.
    int argc = 1;
    char name[] = "pomadux";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    CommandRun run(std::move(command));
    QMetaObject::invokeMethod(&run, [&run] { run.start(); }, Qt::QueuedConnection);
    const int status = QCoreApplication::exec();
    // A step stopped by Ctrl+C or a signal cleans up after itself (a
    // temporary page with a name of its own) within moments; one that
    // waits for a share that hangs is not waited for beyond that. A step
    // that ended has cleaned up, and its thread is left to free what it
    // held (a million names) as the process ends.
    if (run.interruptedBy() != 0)
        ThreadSlot::WaitUntilNoneTaken(std::chrono::seconds(2));
    // The process ends here, with what it read and made still in memory:
    // the kernel takes that back at once, where freeing a million names one
    // by one took a twentieth of the command's time. Nor is a Ctrl+C that
    // comes now heard. Under a sanitizer its leak check runs first, as at
    // any exit. A signal that asked it to end ends it, now that the page is
    // whole or untouched: a shell sees it stopped by that signal.
    std::fflush(nullptr);
    // The leak check needs /proc to stop the threads; without it, it fails.
    if (__lsan_do_leak_check && ::access("/proc/self/task", F_OK) == 0)
        __lsan_do_leak_check();
    if (const int signal = run.interruptedBy())
        EndingSignals::EndBy(signal);
    std::_Exit(status);
}
