#pragma once

// A step on a thread of its own. Whoever starts it goes back to its event
// loop; ended() tells it, on its own thread, when the work has ended (see
// StepFollowing). Until then it may cancel the step (see StepControl);
// then it asks for the outcome, which is decided here and nowhere else:
//
//   - failed, where no thread could be had (threadBound reached: earlier
//     requests still hang; or the system gives none, with its reason) or
//     where the work threw: what it threw as
//     Failed, or what else it threw, told as a Failure;
//   - cancelled, where cancel() won before the point of no return, whatever
//     the work did or does afterwards;
//   - done, with the work's result.
//
// The thread is never waited for: a request to a file system that hangs
// keeps only that thread, and a cancelled step's outcome is there at once.
// It shares nothing with the window but what the work captured and the
// result, both kept alive by the thread until it ends and given up before
// its slot.

#include "stepcontrol.h"
#include "stepoutcome.h"
#include "threadslot.h"

#include <QFuture>
#include <QPromise>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

// Whether a step's thread has ended, asked after the step itself is gone.
class StepWatch
{
public:
    StepWatch() = default;
    explicit StepWatch(std::shared_ptr<const std::atomic<bool>> ended) : m_ended(std::move(ended)) {}
    bool ended() const { return !m_ended || *m_ended; }

private:
    std::shared_ptr<const std::atomic<bool>> m_ended;
};

template<typename Result>
class StepTask
{
public:
    using Work = std::function<Result(StepControl &control)>;

    // Starts the work, or fails at once where no thread is to be had.
    explicit StepTask(Work work)
        : m_state(std::make_shared<State>())
    {
        m_state->ended.start();
        std::optional<ThreadSlot> slot = ThreadSlot::take();
        if (!slot) {
            m_state->ended.finish();
            return;
        }
        try {
            std::thread([slot = std::move(*slot), state = m_state, work = std::move(work)]() mutable {
                Run(*state, work);
                // What the work captured and its result go first: the slot
                // counts the thread until it holds nothing.
                work = nullptr;
                state.reset();
                slot.giveBack();
            }).detach();
            m_started = true;
        } catch (const std::system_error &refused) {
            // The system has no thread to give (ulimit -u, a container's
            // limit on tasks); the slot went with the lambda.
            m_threadRefused = refused.code().value();
            m_state->ended.finish();
        }
    }

    // Finished once the work has ended, or at once where it never started:
    // for a QFutureWatcher, which says so on its own thread.
    QFuture<void> ended() const { return m_state->ended.future(); }

    // Whether the work has ended (or never started), waiting for it at most
    // `timeout`: for tests and benchmarks, which have nothing else to do.
    bool waitFor(std::chrono::milliseconds timeout)
    {
        if (!m_started)
            return true;
        std::unique_lock lock(m_state->mutex);
        return m_state->done.wait_for(lock, timeout, [this] { return m_state->finished; });
    }

    // See StepControl::cancel().
    bool cancel() { return m_state->control.cancel(); }
    bool pastPointOfNoReturn() const { return m_state->control.pastPointOfNoReturn(); }

    // Once ended() finished, or once cancel() returned true.
    StepOutcome<Result> outcome()
    {
        StepOutcome<Result> outcome;
        if (!m_started) {
            outcome.end = StepEnd::Failed;
            outcome.failure = m_threadRefused != 0
                    ? Failure{Failure::Kind::ThreadRefused, {}, {}, m_threadRefused}
                    : Failure{Failure::Kind::NoThreadLeft};
            return outcome;
        }
        if (m_state->control.cancelled())
            return outcome; // cancelled
        const std::lock_guard lock(m_state->mutex);
        Q_ASSERT(m_state->finished);
        if (m_state->failure) {
            outcome.end = StepEnd::Failed;
            outcome.failure = m_state->failure;
        } else if (m_state->result) {
            outcome.end = StepEnd::Done;
            outcome.result = std::move(m_state->result);
        }
        return outcome;
    }

    StepWatch watch() const { return StepWatch(m_started ? m_state->threadEnded : nullptr); }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<Result> result;
        std::optional<Failure> failure;
        StepControl control;
        QPromise<void> ended;
        std::shared_ptr<std::atomic<bool>> threadEnded = std::make_shared<std::atomic<bool>>(false);
    };

    static void Run(State &state, const Work &work)
    {
        std::optional<Result> result;
        std::optional<Failure> failure;
        try {
            result.emplace(work(state.control));
        } catch (const StepCancelled &) {
        } catch (const Failed &failed) {
            failure = failed.failure();
        } catch (const std::bad_alloc &) {
            failure = Failure{Failure::Kind::OutOfMemory};
        } catch (...) {
            failure = Failure{Failure::Kind::Unexpected};
        }
        {
            const std::lock_guard lock(state.mutex);
            state.result = std::move(result);
            state.failure = failure;
            state.finished = true;
            state.done.notify_all();
        }
        state.ended.finish();
        *state.threadEnded = true;
    }

    std::shared_ptr<State> m_state;
    bool m_started = false;
    int m_threadRefused = 0; // errno, where the system gave no thread
};
