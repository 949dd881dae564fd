#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// How a step ended: done, with its result; cancelled, with nothing changed;
// or failed, with the message for the user. Exactly one of them.
enum class StepEnd { Done, Cancelled, Failed };

template<typename Result>
struct StepOutcome
{
    StepEnd end = StepEnd::Cancelled;
    std::optional<Result> result; // when done
    QString failure;              // when failed
};

// A failed step's message as an exception, for the one place of a handler
// that shows errors.
class StepFailure : public std::runtime_error
{
public:
    explicit StepFailure(const QString &message) : std::runtime_error(message.toStdString()) {}
};
