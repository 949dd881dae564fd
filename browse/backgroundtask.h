#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

// How many background tasks are still at work, the stopped ones among them.
inline std::atomic<int> backgroundTasksRunning = 0;

// A step was stopped by the user before it finished; nothing it would have
// changed has changed.
struct StepCancelled
{
};

// Runs a piece of work on a thread of its own that is never waited for
// longer than the caller chooses: a request to a file system that hangs
// keeps only that thread, and leaving the program ends it. The work gets a
// stop token; once cancel() is called its result is never taken, so it may
// stop wherever it is.
//
// The work shares nothing with its caller but what it captured and its
// result, both kept alive by the thread until it ends.
template<typename Result>
class BackgroundTask
{
public:
    using Work = std::function<Result(std::stop_token)>;

    explicit BackgroundTask(Work work)
        : m_state(std::make_shared<State>())
    {
        ++backgroundTasksRunning;
        try {
            start(std::move(work));
        } catch (...) {
            --backgroundTasksRunning; // no thread to be had
            throw;
        }
    }

    // Whether the work has finished, waiting for it at most `timeout`.
    bool waitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->done.wait_for(lock, timeout, [this] { return m_state->finished; });
    }

    void cancel() { m_state->stop.request_stop(); }

    // The result once finished; what the work threw is thrown here.
    Result takeResult()
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->failure)
            std::rethrow_exception(m_state->failure);
        return std::move(*m_state->result);
    }

private:
    void start(Work work)
    {
        std::thread([state = m_state, work = std::move(work)] {
            std::optional<Result> result;
            std::exception_ptr failure;
            try {
                result.emplace(work(state->stop.get_token()));
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard lock(state->mutex);
            state->result = std::move(result);
            state->failure = failure;
            state->finished = true;
            state->done.notify_all();
            --backgroundTasksRunning;
        }).detach();
    }

    struct State
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<Result> result;
        std::exception_ptr failure;
        std::stop_source stop;
    };
    std::shared_ptr<State> m_state;
};
