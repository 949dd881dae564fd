/*
 * Settles the race between cancelling and committing by one atomic exchange from Running: the
 * first call wins, and repeating it still returns true.
 */
#include "stepcontrol.h"

bool StepControl::passPointOfNoReturn()
{
    State expected = Running;
    return m_state.compare_exchange_strong(expected, Committed) || expected == Committed;
}

bool StepControl::cancel()
{
    State expected = Running;
    if (m_state.compare_exchange_strong(expected, Cancelled) || expected == Cancelled) {
        m_stop.request_stop();
        return true;
    }
    return false;
}
