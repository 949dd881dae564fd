#pragma once

// How a step is waited for, handed to whoever starts steps: the window
// waits with its dialog, keeps itself painted and lets the person cancel
// (StepWaiter); StepsWaitedOut waits to the end where nobody could.

#include "stepstate.h"
#include "steptask.h"

#include <chrono>
#include <functional>

class StepWaiting
{
public:
    // What the step's dialog says; `cancelRefused` once a cancel came too late.
    using StateOf = std::function<StepState(bool cancelRefused)>;

    virtual ~StepWaiting() = default;

    template<typename Result>
    StepOutcome<Result> wait(StepTask<Result> &task, const StateOf &state)
    {
        waitFor([&task](std::chrono::milliseconds timeout) { return task.waitFor(timeout); },
                [&task] { return task.cancel(); }, state);
        return task.outcome();
    }

protected:
    // Returns once `finished` says the step has ended, or once the step was
    // to be cancelled and `cancelStep` agreed.
    virtual void waitFor(const std::function<bool(std::chrono::milliseconds)> &finished,
                         const std::function<bool()> &cancelStep, const StateOf &state) = 0;
};

// Waits every step out, on the calling thread.
class StepsWaitedOut : public StepWaiting
{
protected:
    void waitFor(const std::function<bool(std::chrono::milliseconds)> &finished,
                 const std::function<bool()> &, const StateOf &) override
    {
        while (!finished(std::chrono::hours(1))) {
        }
    }
};
