#pragma once

// Running part of a test as another user, for tests that need what root
// does not have: permission checks, and other people's files.

#include <QList>
#include <QStringList>

#include <sys/types.h>

struct UserIdentity
{
    uid_t uid = 0;
    gid_t gid = 0;
    QList<gid_t> groups; // supplementary groups
};

// The user "nobody", whose uid needs no account.
inline const UserIdentity nobody{65534, 65534, {}};

// A uid and gid from `first` on that no account and no group uses.
uid_t UnusedUid(uid_t first);
gid_t UnusedGid(gid_t first);

// Runs a copy of this test program as `user` with the arguments and returns
// its exit code; CannotRunExitCode() (77, "skipped"; under CI 1, a failure)
// when the identity cannot be taken. The copy lies in a temporary directory
// of its own that every user may enter, and runs there: neither the build
// tree nor the working directory need be reachable by that user. Needs root.
int RunThisProgramAs(const UserIdentity &user, const QStringList &arguments);
// The same with the arguments this program was given (argv[1] on).
int RunThisProgramAs(const UserIdentity &user, int argc, char **argv);

// Runs a command as `user` (by setpriv) and returns its exit code.
int RunCommandAs(const UserIdentity &user, const QStringList &command);
