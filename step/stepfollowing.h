#pragma once

// How a step is followed to its end, handed to whoever starts steps. The
// starter hands the step over and goes back to its event loop; once the
// step has ended, or was cancelled, `ended` runs there and the starter
// asks the step for its outcome. The window follows its steps with a
// dialog that shows how far they are and can cancel them (StepDialog);
// QuietStepFollower only waits for the end.

#include "stepstate.h"
#include "steptask.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <functional>
#include <utility>

class StepFollowing
{
public:
    // What the step's dialog says; `cancelRefused` once a cancel came too late.
    using StateOf = std::function<StepState(bool cancelRefused)>;

    virtual ~StepFollowing() = default;

    // `ended` runs on the thread of `receiver`, from its event loop, never
    // before follow() returned, and not at all once `receiver` is gone;
    // `task` must live until then.
    template<typename Result>
    void follow(StepTask<Result> &task, StateOf state, QObject *receiver, std::function<void()> ended)
    {
        followStep({task.ended(), [&task] { return task.cancel(); }}, std::move(state), receiver,
                   std::move(ended));
    }

protected:
    struct Followed
    {
        QFuture<void> ended;
        std::function<bool()> cancel; // see StepTask::cancel()
    };

    virtual void followStep(Followed step, StateOf state, QObject *receiver,
                            std::function<void()> ended) = 0;

    // Runs `ended` on `receiver`'s thread once `step` has ended; returns
    // the watcher, which `receiver` owns, and which stops that when deleted.
    static QFutureWatcher<void> *WhenEnded(const Followed &step, QObject *receiver,
                                           std::function<void()> ended)
    {
        auto *watcher = new QFutureWatcher<void>(receiver);
        QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                         [watcher, ended = std::move(ended)] {
                             watcher->deleteLater();
                             ended();
                         });
        watcher->setFuture(step.ended);
        return watcher;
    }
};

// Follows every step to its end, quietly, where nobody could cancel it.
class QuietStepFollower : public StepFollowing
{
protected:
    void followStep(Followed step, StateOf, QObject *receiver, std::function<void()> ended) override
    {
        WhenEnded(step, receiver, std::move(ended));
    }
};
