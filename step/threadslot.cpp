/*
 * Counts the program's running threads in one atomic number, which take() raises only below
 * threadBound and giveBack() lowers once for each held slot.
 */
#include "threadslot.h"

#include <atomic>

namespace {

std::atomic<int> slotsTaken = 0;

} // namespace

std::optional<ThreadSlot> ThreadSlot::take()
{
    int taken = slotsTaken.load();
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
    if (m_held)
        --slotsTaken;
    m_held = false;
}
