/*
 * Turns the signals into Qt signals by way of a pipe: the handler writes each number as one byte,
 * and the notifier on the read end has the event loop emit it. The pipe belongs to the whole
 * process, so a second object must wait until the first is destroyed.
 */
#include "endingsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

int signalPipe[2] = {-1, -1};

void WriteToPipe(int signal)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    const char number = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = saved;
}

} // namespace

EndingSignals::EndingSignals(QObject *parent)
    : QObject(parent)
{
    Q_ASSERT(signalPipe[0] < 0);
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default: they end the program at once
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndingSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = WriteToPipe;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : endingSignals)
        ::sigaction(signal, &action, nullptr);
}

EndingSignals::~EndingSignals()
{
    // Ignored before the pipe closes, or a later signal would write to a closed or reused
    // descriptor.
    for (const int signal : endingSignals)
        std::signal(signal, SIG_IGN);
    delete m_notifier;
    for (int &fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void EndingSignals::readPipe()
{
    char numbers[16];
    for (;;) {
        // The pipe does not block: once it is empty, read() returns -1 and the loop ends.
        const ssize_t read = ::read(signalPipe[0], numbers, sizeof numbers);
        if (read <= 0)
            return;
        for (ssize_t i = 0; i < read; ++i) {
            if (m_first == 0)
                m_first = numbers[i];
            emit arrived(numbers[i]);
        }
    }
}

void EndingSignals::EndBy(int signal)
{
    std::fflush(nullptr);
    std::signal(signal, SIG_DFL);
    // A blocked signal would only stay pending after raise().
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal); // where it did not end the process after all
}
