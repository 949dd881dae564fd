#include "terminalsteps.h"

#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Longer than this and a step shows how far it is.
constexpr auto quietTime = 500ms;
constexpr auto stateShownEvery = 100ms;

// Ctrl+C reaches the event loop through a pipe: a signal handler may do no
// more than write to it.
int interruptPipe[2] = {-1, -1};

void Interrupt(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(interruptPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminalStepFollower::TerminalStepFollower()
    : m_terminal(::isatty(STDERR_FILENO))
{
    if (::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_interrupts = new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, this);
        connect(m_interrupts, &QSocketNotifier::activated, this, &TerminalStepFollower::interrupt);
        struct sigaction action {};
        action.sa_handler = Interrupt;
        ::sigaction(SIGINT, &action, nullptr);
    }
    m_stateShown.setInterval(stateShownEvery);
    connect(&m_stateShown, &QTimer::timeout, this, &TerminalStepFollower::showState);
}

TerminalStepFollower::~TerminalStepFollower()
{
    // Gone once the command's outcome is decided: a Ctrl+C now changes
    // nothing, and must not end the program as if it had stopped it.
    std::signal(SIGINT, SIG_IGN);
    for (int &fd : interruptPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminalStepFollower::followStep(Followed step, StateOf state, QObject *receiver,
                                      std::function<void()> ended)
{
    Q_ASSERT(!m_step);
    m_step.emplace(std::move(step), std::move(state), receiver, std::move(ended), this,
                   [this] { end(false); });
    m_cancelRefused = false;
    m_since.start();
    if (m_terminal)
        m_stateShown.start();
    if (m_interrupted)
        interrupt();
}

void TerminalStepFollower::interrupt()
{
    char bytes[16];
    while (::read(interruptPipe[0], bytes, sizeof bytes) > 0) {
    }
    m_interrupted = true;
    if (!m_step || m_cancelRefused)
        return;
    if (m_step->cancel()) {
        end(true);
        return;
    }
    m_cancelRefused = true;
    showState();
}

void TerminalStepFollower::showState()
{
    if (!m_step || !m_terminal || std::chrono::milliseconds(m_since.elapsed()) < quietTime)
        return;
    QString text = m_step->state(m_cancelRefused).text;
    text.replace(u'\n', u' ');
    if (text != m_shown)
        std::fprintf(stderr, "\r%s\x1b[K", text.toUtf8().constData());
    m_shown = text;
}

void TerminalStepFollower::end(bool cancelled)
{
    StepUnderWay step = std::move(*m_step);
    m_step.reset();
    m_stateShown.stop();
    if (!m_shown.isEmpty())
        std::fputs("\r\x1b[K", stderr);
    m_shown.clear();
    std::move(step).tell(cancelled);
}
