#pragma once

#include "backgroundtask.h"

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

// How far a step has come, as its dialog shows it.
struct StepState
{
    QString text;
    qsizetype done = 0;
    qsizetype total = 0; // 0 while unknown
};

// Waits for a step that runs on another thread, the window kept alive: it
// repaints throughout but takes no input, so handlers still run one at a
// time. A step still running after half a second gets a dialog that shows
// `state()` and "Abbrechen" (Escape and closing the dialog cancel too).
// Returns whether the step finished; false when the user cancelled it.
// `finished(timeout)` says whether the step has finished, waiting for it
// at most `timeout`.
bool WaitForStep(QWidget *window, const std::function<bool(std::chrono::milliseconds)> &finished,
                 const std::function<StepState()> &state);

// WaitForStep() for a task, which is stopped when the user cancels.
template<typename Result>
bool WaitForTask(QWidget *window, BackgroundTask<Result> &task,
                 const std::function<StepState()> &state)
{
    if (WaitForStep(window, [&task](std::chrono::milliseconds timeout) { return task.waitFor(timeout); },
                    state))
        return true;
    task.cancel();
    return false;
}
