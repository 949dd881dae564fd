#pragma once

#include "failure.h"

#include <optional>

// How a step ended: done, with its result; cancelled, with nothing changed;
// or failed, with what failed. Exactly one of them.
enum class StepEnd { Done, Cancelled, Failed };

template<typename Result>
struct StepOutcome
{
    StepEnd end = StepEnd::Cancelled;
    std::optional<Result> result; // when done
    std::optional<Failure> failure; // when failed
};
