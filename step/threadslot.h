#pragma once

#include <chrono>
#include <optional>

// The program starts threads for its steps, and a request to a file system
// that hangs keeps its thread until the file system answers, which may be
// never. So the threads are bounded for the whole program: a step that
// finds no place for one more says that the drive does not answer, instead
// of piling up threads.
inline constexpr int threadBound = 60;

// The right to run one thread, taken before the thread starts and given
// back when it has let go of everything it held (give the slot to the
// thread, and let it be destroyed last).
class ThreadSlot
{
public:
    // A slot, or none while threadBound threads run.
    static std::optional<ThreadSlot> take();
    // How many threads hold a slot now.
    static int taken();
    // Waits until no thread holds a slot, or for `bound` at most: for the
    // program's end, where a step told to stop cleans up after itself
    // within moments but one that waits for a share that hangs may never.
    static bool WaitUntilNoneTaken(std::chrono::milliseconds bound);

    ThreadSlot(ThreadSlot &&other) noexcept : m_held(other.m_held) { other.m_held = false; }
    ThreadSlot &operator=(ThreadSlot &&) = delete;
    ThreadSlot(const ThreadSlot &) = delete;
    ~ThreadSlot() { giveBack(); }

    void giveBack();

private:
    ThreadSlot() = default;
    bool m_held = true;
};
