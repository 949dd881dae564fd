#pragma once

#include <atomic>
#include <stop_token>

// What the window and a step's thread share about how the step ends. The
// window may cancel a step until the step passes its point of no return:
// the moment it starts to change what the user sees (the page's rename, the
// first byte of a page rewritten in place). Whichever comes first wins, so
// a cancelled step has changed nothing and never will, and a step past
// that point is never reported as cancelled.
class StepControl
{
public:
    // For the step's thread.
    std::stop_token stopToken() const { return m_stop.get_token(); }
    bool cancelled() const { return m_state.load() == Cancelled; }
    // True where the step may go on to change things; false where it was
    // cancelled first, and must then leave everything as it was.
    bool passPointOfNoReturn();

    // For the window. True where the step is cancelled; false where it has
    // passed its point of no return and will run to its end.
    bool cancel();
    bool pastPointOfNoReturn() const { return m_state.load() == Committed; }

private:
    enum State { Running, Cancelled, Committed };
    std::atomic<State> m_state = Running;
    std::stop_source m_stop;
};

// Thrown inside a step that saw it was cancelled, to leave its work; the
// step's outcome is "cancelled" all the same, whatever it throws or returns.
struct StepCancelled
{
};

// Throws StepCancelled where the step was cancelled.
inline void ThrowIfCancelled(const StepControl &control)
{
    if (control.cancelled())
        throw StepCancelled();
}
