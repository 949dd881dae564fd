#include "concurrentlookups.h"

#include "threadslot.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

class Lookups
{
public:
    Lookups(qsizetype count, const std::function<void(qsizetype)> &lookUp, std::stop_token stop,
            std::atomic<qsizetype> *answered)
        : m_count(count), m_lookUp(lookUp), m_stop(std::move(stop)), m_answered(answered)
    {
    }

    void run()
    {
        // One less, since the calling thread works too: a count of 5 asks for 4 helpers, 100 for
        // 11, and 0 for -1, which starts none.
        addHelpers(qMin<qsizetype>(m_count, lookupsAtFirst) - 1);
        work();
        joinHelpers();
        // Read without the mutex, which is sound only because every helper has been joined by now.
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    void work()
    {
        for (;;) {
            // Where many are left, each thread takes a few at a time: on a
            // local disk a lookup is so quick that 48 threads taking one
            // each from the same counter spent as long on the counter. Near
            // the end one at a time, so that no answer waits behind others.
            const qsizetype left = m_count - m_next.load(std::memory_order_relaxed);
            const qsizetype taken = std::clamp<qsizetype>(left / (4 * lookupsInFlight), 1, 64);
            const qsizetype first = m_next.fetch_add(taken);
            const qsizetype end = qMin(first + taken, m_count);
            qsizetype answered = 0;
            for (qsizetype i = first; i < end && !stopped(); ++i) {
                try {
                    m_lookUp(i);
                } catch (...) {
                    if (m_answered)
                        *m_answered += answered;
                    const std::lock_guard lock(m_mutex);
                    if (!m_failure)
                        m_failure = std::current_exception();
                    m_failed = true;
                    return;
                }
                ++answered;
                // An answer makes room for one more question at once.
                if (m_helpers.load(std::memory_order_relaxed) + 1 < lookupsInFlight)
                    addHelpers(1);
            }
            if (m_answered)
                *m_answered += answered;
            if (end >= m_count || stopped())
                return;
        }
    }

    bool stopped() const { return m_failed || m_stop.stop_requested(); }

    void addHelpers(qsizetype wanted)
    {
        const std::lock_guard lock(m_mutex);
        // Helpers that have ended still count, as m_helpers is never lowered, so one run starts at
        // most 47.
        for (; wanted > 0 && m_helpers + 1 < lookupsInFlight && m_next < m_count; --wanted) {
            std::optional<ThreadSlot> slot = ThreadSlot::take();
            if (!slot)
                return; // the program has no more threads for us: fewer at once
            try {
                m_threads.emplace_back([this, slot = std::move(*slot)]() mutable {
                    work();
                    slot.giveBack();
                });
            } catch (const std::system_error &) {
                return; // nor has the system
            }
            ++m_helpers;
        }
    }

    // A helper may start another until it ends, so the list is looked at
    // again after every join.
    void joinHelpers()
    {
        for (;;) {
            std::thread helper;
            {
                const std::lock_guard lock(m_mutex);
                if (m_threads.empty())
                    return;
                helper = std::move(m_threads.back());
                m_threads.pop_back();
            }
            // Joined outside the lock: the helper may still need the mutex to store a failure or
            // start another thread.
            helper.join();
        }
    }

    const qsizetype m_count;
    const std::function<void(qsizetype)> &m_lookUp;
    const std::stop_token m_stop;
    std::atomic<qsizetype> *const m_answered;
    std::atomic<qsizetype> m_next = 0;
    std::atomic<bool> m_failed = false;
    std::atomic<int> m_helpers = 0;

    std::mutex m_mutex; // guards the two below
    std::vector<std::thread> m_threads;
    std::exception_ptr m_failure;
};

} // namespace

void LookUpConcurrently(qsizetype count, const std::function<void(qsizetype)> &lookUp,
                        std::stop_token stop, std::atomic<qsizetype> *answered)
{
    Lookups(count, lookUp, std::move(stop), answered).run();
}
