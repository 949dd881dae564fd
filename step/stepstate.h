#pragma once

#include <QString>

// How far a step has come, as its dialog shows it.
struct StepState
{
    QString text;
    qsizetype done = 0;
    qsizetype total = 0; // 0 while unknown
};
