#include "pagelock.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The signal that ends a wait for a lock: one the C library and Qt leave
// alone, sent to the waiting thread alone.
int WaitEndsSignal()
{
    return SIGRTMIN + 2;
}

void WaitEnds(int)
{
}

// Without SA_RESTART: the request is interrupted, not taken up again.
void InstallHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = WaitEnds;
        sigemptyset(&action.sa_mask);
        ::sigaction(WaitEndsSignal(), &action, nullptr);
    });
}

timespec Now()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

bool Before(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

timespec After(const timespec &start, std::chrono::milliseconds wait)
{
    timespec end = start;
    end.tv_sec += time_t(wait.count() / 1000);
    end.tv_nsec += long(wait.count() % 1000) * 1'000'000;
    if (end.tv_nsec >= 1'000'000'000) {
        end.tv_nsec -= 1'000'000'000;
        ++end.tv_sec;
    }
    return end;
}

// Interrupts the calling thread's blocking request: at the bound, then
// every few milliseconds, so that a signal that came just before the
// request began is not the last one; and at once when told.
class WaitTimer
{
public:
    explicit WaitTimer(std::chrono::milliseconds wait)
    {
        sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = WaitEndsSignal();
        event._sigev_un._tid = pid_t(::syscall(SYS_gettid));
        m_armed = ::timer_create(CLOCK_MONOTONIC, &event, &m_timer) == 0;
        if (m_armed)
            arm({time_t(wait.count() / 1000), long(wait.count() % 1000) * 1'000'000});
    }
    ~WaitTimer()
    {
        if (m_armed)
            ::timer_delete(m_timer);
    }
    WaitTimer(const WaitTimer &) = delete;
    WaitTimer &operator=(const WaitTimer &) = delete;

    bool armed() const { return m_armed; }
    // From any thread.
    void ringNow() { arm(timespec{0, 1}); }

private:
    static constexpr timespec repeat{0, 20'000'000};

    void arm(timespec first)
    {
        const itimerspec when{repeat, first};
        ::timer_settime(m_timer, 0, &when, nullptr);
    }

    timer_t m_timer {};
    bool m_armed = false;
};

short LockType(PageLockKind kind)
{
    return kind == PageLockKind::Shared ? F_RDLCK : F_WRLCK;
}

} // namespace

LockTaken TakePageLock(int fd, PageLockKind kind, std::stop_token stop, std::chrono::milliseconds wait)
{
    struct flock lock {};
    lock.l_type = LockType(kind);
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return LockTaken::Yes;
    if (errno != EAGAIN && errno != EACCES)
        return LockTaken::Failed;
    if (wait.count() <= 0)
        return LockTaken::HeldByOthers;

    InstallHandler();
    const timespec end = After(Now(), wait);
    WaitTimer timer(wait);
    if (!timer.armed())
        return LockTaken::Failed;
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    onStop.emplace(stop, [&timer] { timer.ringNow(); });
    for (;;) {
        if (stop.stop_requested())
            return LockTaken::Stopped;
        lock = {};
        lock.l_type = LockType(kind);
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLKW, &lock) == 0)
            return LockTaken::Yes;
        if (errno != EINTR)
            return LockTaken::Failed;
        if (!Before(Now(), end))
            return LockTaken::HeldByOthers;
    }
}
