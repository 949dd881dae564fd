#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <stop_token>

// How many questions are put to the file system at once. A network share
// answers each one after a round trip but many side by side; a local disk
// with a warm cache answers at once and loses little to the extra threads.
// A step puts lookupsAtFirst questions at first and one more for each
// answer, up to lookupsInFlight: a file system that does not answer keeps
// no more than lookupsAtFirst threads of a step.
inline constexpr int lookupsInFlight = 48;
inline constexpr int lookupsAtFirst = 12;

// Calls `lookUp(i)` for every i from 0 to count - 1, several at a time on
// threads of their own (the calling thread among them, further ones as
// ThreadSlot allows), and returns when every call has returned. Each call
// must write only its own result; the caller reads the results in order
// afterwards, so they are what one call after the other gives. Once `stop`
// is requested no further call starts. `answered`, when given, counts the
// calls that returned, for a progress display. What a call throws is thrown
// here, once the other calls have returned; no further call starts then.
void LookUpConcurrently(qsizetype count, const std::function<void(qsizetype)> &lookUp,
                        std::stop_token stop = {}, std::atomic<qsizetype> *answered = nullptr);
