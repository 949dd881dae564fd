#pragma once

// The locks by which the writers and readers of one page keep out of each
// other's way: open file description locks on the page itself, held by the
// open file whatever thread uses it, and let go of when it is closed.
//
//   - A rewrite in place holds the exclusive lock while it writes: nobody
//     else may write into the same bytes, nor read a page half rewritten.
//   - A reader, and a writer that puts a new file in the page's place,
//     hold a shared one: readers never hold each other up, nor a renamer,
//     but each of them holds up a rewrite in place, which must not start
//     on a page that is being read or is about to be replaced.
//
// A lock held by another program is waited for up to lockWait, as one
// blocking request that a timer cuts off at that bound: no lock proves
// that anybody writes, and a reader (any user may take a shared lock on a
// page he may read) can hold one for ever.

#include <chrono>
#include <stop_token>

inline constexpr std::chrono::milliseconds lockWait{5000};

enum class PageLockKind { Shared, Exclusive };

enum class LockTaken {
    Yes,
    HeldByOthers, // for all of lockWait
    Stopped, // the stop was requested while it waited
    Failed, // the file system gives no lock, or another error: errno
};

// Takes the lock on the page open as `fd` (for reading, for a shared one;
// for writing, for an exclusive one), waiting up to `wait` where another
// program holds a lock in the way. May be called on any thread but one that
// blocks the timer's signal.
LockTaken TakePageLock(int fd, PageLockKind kind, std::stop_token stop = {},
                       std::chrono::milliseconds wait = lockWait);
