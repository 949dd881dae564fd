#pragma once

#include "stepfollowing.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class QSocketNotifier;

// Follows the command line's steps as the window's dialog does, with no
// window: a step still running after half a second shows how far it is on
// standard error, where that is a terminal, in one line it rewrites; Ctrl+C
// cancels it up to its point of no return. A Ctrl+C that comes later is
// refused: the line says so and the step runs to its end. A Ctrl+C between
// two steps cancels the next one at once.
class TerminalStepFollower : public QObject, public StepFollowing
{
public:
    TerminalStepFollower();
    ~TerminalStepFollower() override;

    // Whether Ctrl+C was pressed.
    bool interrupted() const { return m_interrupted; }

protected:
    void followStep(Followed step, StateOf state, QObject *receiver,
                    std::function<void()> ended) override;

private:
    void interrupt();
    void showState();
    void end(bool cancelled);

    QSocketNotifier *m_interrupts = nullptr;
    bool m_interrupted = false;
    const bool m_terminal;
    QTimer m_stateShown;
    QElapsedTimer m_since;
    QString m_shown;
    std::optional<StepUnderWay> m_step;
    bool m_cancelRefused = false;
};
