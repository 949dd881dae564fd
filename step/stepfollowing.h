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
#include <QPointer>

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

    // A step as a follower that can cancel it holds it, from follow() to
    // its end or its cancel.
    class StepUnderWay
    {
    public:
        // `over` runs on `follower`'s thread once the step has ended.
        StepUnderWay(Followed step, StateOf state, QObject *receiver, std::function<void()> ended,
                     QObject *follower, std::function<void()> over)
            : m_step(std::move(step))
            , m_state(std::move(state))
            , m_receiver(receiver)
            , m_ended(std::move(ended))
            , m_watcher(WhenEnded(m_step, follower, std::move(over)))
        {
        }

        StepState state(bool cancelRefused) const { return m_state(cancelRefused); }
        bool cancel() const { return m_step.cancel(); }

        // Tells the receiver that the step is over: at once where it ended,
        // so that a step it starts then is followed with no gap; from its
        // event loop where a cancel came first, from the follower's own
        // handlers, which are left first. The step's end is not told again.
        void tell(bool cancelled) &&
        {
            if (m_watcher) {
                m_watcher->disconnect();
                m_watcher->deleteLater();
            }
            if (m_receiver && cancelled)
                QMetaObject::invokeMethod(m_receiver, std::move(m_ended), Qt::QueuedConnection);
            else if (m_receiver)
                m_ended();
        }

    private:
        Followed m_step;
        StateOf m_state;
        QPointer<QObject> m_receiver;
        std::function<void()> m_ended;
        QPointer<QObject> m_watcher;
    };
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
