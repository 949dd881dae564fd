/*
 * Spreads the calls over helper threads and the caller's own, all drawing the next index from one
 * shared counter.
 */
#include "concurrentlookups.h"

#include <system_error>
#include <thread>
#include <vector>

void LookUpConcurrently(qsizetype count, const std::function<void(qsizetype)> &lookUp,
                        std::stop_token stop, std::atomic<qsizetype> *answered)
{
    std::atomic<qsizetype> next = 0;
    const auto work = [&] {
        for (qsizetype i = next++; i < count && !stop.stop_requested(); i = next++) {
            lookUp(i);
            if (answered)
                ++*answered;
        }
    };
    // One question needs no thread.
    const qsizetype helpers = qMin<qsizetype>(count, lookupsInFlight) - 1;
    // Declared after `next` and `work`, so the joining destructors run while both still exist.
    std::vector<std::jthread> threads;
    threads.reserve(size_t(qMax<qsizetype>(helpers, 0)));
    for (qsizetype i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break; // the system has no more threads to give: fewer at once
        }
    }
    work();
}
