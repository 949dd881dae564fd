#pragma once

// A test that needs what a machine may lack - root, other users, ACLs,
// user attributes, a mount, a kernel setting, a package - is skipped where
// it is missing, but fails under CI: CI runs as root and the test command
// installs every package, so there nothing may be missing, and a skip
// would hide that the test never ran.

#include <QByteArray>
#include <QTest>

// Whether this runs under CI (CI set, as CI services and `CI=true` set it).
inline bool UnderCi()
{
    return !qEnvironmentVariableIsEmpty("CI");
}

// The exit code ctest takes for "skipped" (SKIP_RETURN_CODE 77).
constexpr int skippedExitCode = 77;

// What a test program that cannot run here at all returns: "skipped",
// under CI a failure.
inline int CannotRunExitCode()
{
    return UnderCi() ? 1 : skippedExitCode;
}

// In a test function: skips it with `why`, under CI fails it with `why`.
#define CANNOT_RUN_HERE(why)                                                                       \
    do {                                                                                           \
        const QByteArray cannotRunBecause = (why);                                                 \
        if (UnderCi())                                                                             \
            QFAIL(cannotRunBecause.constData());                                                   \
        QSKIP(cannotRunBecause.constData());                                                       \
    } while (false)
