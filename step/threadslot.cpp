/*
 * Counts the slots in one atomic, raised by take() and lowered by giveBack(), within threadBound.
 */
#include "threadslot.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

std::atomic<int> slotsTaken = 0;
// Told when the last slot is given back, for WaitUntilNoneTaken().
std::mutex noneTakenMutex;
std::condition_variable noneTaken;

} // namespace

std::optional<ThreadSlot> ThreadSlot::take()
{
    int taken = slotsTaken.load();
    // A failed exchange reloads `taken`, so two takers at 59 get one slot.
    do {
        if (taken >= threadBound)
            return std::nullopt;
    } while (!slotsTaken.compare_exchange_weak(taken, taken + 1));
    return ThreadSlot();
}

int ThreadSlot::taken()
{
    return slotsTaken.load();
}

void ThreadSlot::giveBack()
{
    if (m_held && --slotsTaken == 0) {
        // Without the lock, a waiter between its check and its sleep would miss this.
        const std::lock_guard lock(noneTakenMutex);
        noneTaken.notify_all();
    }
    m_held = false;
}

bool ThreadSlot::WaitUntilNoneTaken(std::chrono::milliseconds bound)
{
    std::unique_lock lock(noneTakenMutex);
    return noneTaken.wait_for(lock, bound, [] { return slotsTaken.load() == 0; });
}
