#pragma once

#include "endingsignals.h"
#include "stepfollowing.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// Follows the command line's steps as the window's dialog does, with no
// window: a step still running after half a second shows how far it is on
// standard error, where that is a terminal, in one line it rewrites; Ctrl+C,
// or another signal that asks the program to end (see EndingSignals),
// cancels it up to its point of no return. One that comes later is
// refused: the line says so and the step runs to its end. One between two
// steps cancels the next one at once.
class TerminalStepFollower : public QObject, public StepFollowing
{
public:
    TerminalStepFollower();

    // The first signal that asked the program to end, 0 while none did.
    int interruptedBy() const { return m_signals->first(); }

protected:
    void followStep(Followed step, StateOf state, QObject *receiver,
                    std::function<void()> ended) override;

private:
    void interrupt();
    void showState();
    void end(bool cancelled);

    EndingSignals *m_signals;
    const bool m_terminal;
    QTimer m_stateShown;
    QElapsedTimer m_since;
    QString m_shown;
    std::optional<StepUnderWay> m_step;
    bool m_cancelRefused = false;
};
