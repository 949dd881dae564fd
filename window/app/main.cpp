#include "application.h"
#include "commandline.h"
#include "endingsignals.h"
#include "pagecommand.h"
#include "unit1.h"

#include <QApplication>
#include <QList>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Qt answers a missing display with English warnings and an abort. Until
// the application has its display, its messages are held back: where it
// finds none, the program says so in German and leaves with status 1;
// where it does, they are passed on as usual.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> heldMessages;
QtMessageHandler passOn = nullptr;

// Ends the program at once, as a platform that found no display cannot
// take itself down cleanly (and nothing of ours is there to end).
[[noreturn]] void LeaveWithoutDisplay()
{
    std::fputs(noDisplayMessage, stderr);
    std::_Exit(1);
}

void HoldUntilDisplayed(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg)
        LeaveWithoutDisplay();
    heldMessages.append({type, context.category, text});
}

// Whether the system gives the program `count` threads at once, each kept
// until all are there. Qt's painting takes threads of its own, one a core,
// and so does its session bus: a window that gets too few hangs.
bool SystemGivesThreads(unsigned int count)
{
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    std::vector<std::thread> threads;
    bool given = true;
    try {
        for (unsigned int i = 0; i < count; ++i) {
            threads.emplace_back([&] {
                std::unique_lock lock(mutex);
                released.wait(lock, [&] { return done; });
            });
        }
    } catch (const std::system_error &) {
        given = false;
    }
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    released.notify_all();
    for (std::thread &thread : threads)
        thread.join();
    return given;
}

void PassOnHeldMessages()
{
    qInstallMessageHandler(passOn);
    for (const HeldMessage &message : std::as_const(heldMessages)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    heldMessages.clear();
}

} // namespace

int main(int argc, char *argv[])
{
    // A file size limit (ulimit -f) would kill the program in the middle of
    // rewriting another user's page, before it could put the old page back;
    // ignored, it fails the write (EFBIG) as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << argv[i];
    // A page from a script: no display, no widgets, no platform plugin.
    if (IsPageCommand(arguments))
        return RunPageCommand(arguments);
    const CommandLineAnswer answer = AnswerCommandLine(arguments);
    if (!answer.startWindow) {
        std::fwrite(answer.standardOutput.constData(), 1, size_t(answer.standardOutput.size()), stdout);
        std::fwrite(answer.standardError.constData(), 1, size_t(answer.standardError.size()), stderr);
        return answer.exitCode;
    }

    if (!SystemGivesThreads(std::max(4u, std::thread::hardware_concurrency()) + 4)) {
        std::fputs(tooFewThreadsMessage, stderr);
        return 1;
    }
    int exitCode = 0;
    {
        passOn = qInstallMessageHandler(HoldUntilDisplayed);
        // Qt takes no option of the command line: a folder named
        // "-reverse", given after "--", must not turn the window round.
        int qtArgc = 1;
        char *qtArgv[] = {argv[0], nullptr};
        QApplication application(qtArgc, qtArgv);
        // A platform without a screen (a framebuffer that is not there)
        // is no display either; what Qt said of it goes unsaid.
        if (!QGuiApplication::primaryScreen())
            LeaveWithoutDisplay();
        PassOnHeldMessages();
        SetUpApplication(application);

        Desktop desktop;
        desktop.startFolder = answer.startFolder;
        TForm1 Form1(desktop);
        // SIGTERM (a logout, a shutdown), SIGHUP, SIGQUIT and Ctrl+C in the
        // terminal it was started from close the window as its close
        // button does: a page being put in place is finished first.
        EndingSignals endingSignals;
        QObject::connect(&endingSignals, &EndingSignals::arrived, &Form1, &QWidget::close);
        Form1.show();
        exitCode = application.exec();
    }
    return LeaveProgram(exitCode);
}
