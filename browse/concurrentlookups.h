#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <stop_token>

// How many questions are put to the file system at once. A network share
// answers each one after a round trip but many side by side; a local disk
// with a warm cache answers at once and loses little to the extra threads.
inline constexpr int lookupsInFlight = 48;

// Calls `lookUp(i)` for every i from 0 to count - 1, up to lookupsInFlight
// at a time on threads of their own, and returns when every call has
// returned. Each call must write only its own result; the caller reads the
// results in order afterwards, so they are what one call after the other
// gives. Once `stop` is requested no further call starts. `answered`, when
// given, counts the calls that returned, for a progress display.
void LookUpConcurrently(qsizetype count, const std::function<void(qsizetype)> &lookUp,
                        std::stop_token stop = {}, std::atomic<qsizetype> *answered = nullptr);
