#pragma once

#include "stepstate.h"
#include "steptask.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

// Waits for a step on another thread with the window kept alive: it
// repaints throughout but takes no input, so handlers still run one at a
// time; only its closing goes through (see cancel()). A step still running
// after half a second gets a dialog that shows its state and "Abbrechen"
// (Escape and closing the dialog cancel too). A cancel that comes after the
// step's point of no return is refused: the dialog says so and stays until
// the step ends; closing the dialog then closes the window.
class StepWaiter : public QObject
{
public:
    explicit StepWaiter(QWidget *window);
    ~StepWaiter() override;

    // What the step's dialog says; `cancelRefused` once a cancel came too late.
    using StateOf = std::function<StepState(bool cancelRefused)>;

    template<typename Result>
    StepOutcome<Result> wait(StepTask<Result> &task, const StateOf &state)
    {
        waitFor([&task](std::chrono::milliseconds timeout) { return task.waitFor(timeout); },
                [&task] { return task.cancel(); }, state);
        return task.outcome();
    }

    // As "Abbrechen", from the window while wait() runs. `closing`: the
    // window is being closed, and hides at once where the step cannot be
    // cancelled any more; no dialog shows then.
    void cancel(bool closing);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Returns once `finished` says the step has ended, or once the user
    // cancelled and `cancelStep` agreed.
    void waitFor(const std::function<bool(std::chrono::milliseconds)> &finished,
                 const std::function<bool()> &cancelStep, const StateOf &state);
    void showDialog();

    QWidget *m_window;
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_cancelAsked = false;
    bool m_cancelRefused = false;
    bool m_closing = false;
};
