/*
 * Keeps at most one running step, in m_step, which also tells signals and timer ticks whether
 * there is anything to act on. followStep() takes the step over and starts its clock, and
 * showState() rewrites the progress line. The step's own end and a cancel that worked both go
 * through end().
 */
#include "terminalsteps.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Longer than this and a step shows how far it is.
constexpr auto quietTime = 500ms;
constexpr auto stateShownEvery = 100ms;

} // namespace

TerminalStepFollower::TerminalStepFollower()
    : m_signals(new EndingSignals(this))
    , m_terminal(::isatty(STDERR_FILENO))
{
    connect(m_signals, &EndingSignals::arrived, this, &TerminalStepFollower::interrupt);
    m_stateShown.setInterval(stateShownEvery);
    connect(&m_stateShown, &QTimer::timeout, this, &TerminalStepFollower::showState);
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
    // A signal that came while no step ran was passed over by interrupt(), so it is acted on here.
    if (interruptedBy() != 0)
        interrupt();
}

void TerminalStepFollower::interrupt()
{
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
    // The carriage return goes back only to the start of the last line, so the text must stay on
    // one.
    text.replace(u'\n', u' ');
    if (text != m_shown)
        std::fprintf(stderr, "\r%s\x1b[K", text.toUtf8().constData());
    m_shown = text;
}

void TerminalStepFollower::end(bool cancelled)
{
    // Emptied before tell(), so that a step begun from there passes followStep()'s assertion.
    StepUnderWay step = std::move(*m_step);
    m_step.reset();
    m_stateShown.stop();
    if (!m_shown.isEmpty())
        std::fputs("\r\x1b[K", stderr);
    m_shown.clear();
    std::move(step).tell(cancelled);
}
