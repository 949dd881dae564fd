/*
 * Starts programs under another uid and gid by putting a setpriv command in front of them, and
 * hands back their exit codes. A copy of the test itself and any other command take the same way:
 * one prefix, then one fork, exec and wait. The copy lies in a fresh directory that goes away once
 * the child has ended. The searches for unused ids only read the account and group databases.
 */
#include "otheruser.h"

#include "cannotrunhere.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// For `nobody` this gives "setpriv --reuid=65534 --regid=65534 --clear-groups --". setpriv wants
// to be told about the supplementary groups when the gid changes, so an empty list clears them
// instead of leaving root's. The closing "--" keeps options of the command itself from being read
// as setpriv's.
QStringList SetprivCommand(const UserIdentity &user)
{
    QStringList groups;
    for (const gid_t group : user.groups)
        groups << QString::number(group);
    return {"setpriv",
            "--reuid=" + QString::number(user.uid),
            "--regid=" + QString::number(user.gid),
            groups.isEmpty() ? QStringLiteral("--clear-groups") : "--groups=" + groups.join(','),
            "--"};
}

// Runs `command` in `directory` and waits for it; where it cannot start,
// returns CannotRunExitCode().
int Run(const QStringList &command, const char *directory)
{
    const int cannotSwitch = CannotRunExitCode();
    std::vector<QByteArray> bytes;
    for (const QString &part : command)
        bytes.push_back(part.toLocal8Bit());
    // These pointers lead into the buffers of `bytes`, which must stay unchanged until execvp has
    // read them; execvp finds the end by the null pointer.
    std::vector<char *> argv;
    for (QByteArray &part : bytes)
        argv.push_back(part.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        if (directory && ::chdir(directory) != 0)
            ::_exit(cannotSwitch);
        ::execvp(argv.front(), argv.data());
        // Reached only when execvp fails. _exit leaves out the exit handlers and buffered output
        // that the child inherited from the test.
        std::fprintf(stderr, "cannot run %s: %s\n", argv.front(), std::strerror(errno));
        ::_exit(cannotSwitch);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and counts as 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

uid_t UnusedUid(uid_t first)
{
    uid_t uid = first;
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

gid_t UnusedGid(gid_t first)
{
    gid_t gid = first;
    while (::getgrgid(gid))
        ++gid;
    return gid;
}

int RunThisProgramAs(const UserIdentity &user, const QStringList &arguments)
{
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::string directory = (temporary / "pomadux-as-user-XXXXXX").native();
    // mkdtemp writes the final name over the six X and makes the directory for its owner only, so
    // the other user can enter it only after the chmod.
    if (!::mkdtemp(directory.data()) || ::chmod(directory.c_str(), 0755) != 0)
        return std::perror("temporary directory"), 1;
    const std::string copy = directory + "/" + std::filesystem::read_symlink("/proc/self/exe").filename().native();
    std::error_code error;
    std::filesystem::copy_file("/proc/self/exe", copy, error);
    if (error || ::chmod(copy.c_str(), 0755) != 0) {
        std::fprintf(stderr, "cannot copy the test: %s\n", error.message().c_str());
        std::filesystem::remove_all(directory, error);
        return 1;
    }

    const int exitCode = Run(SetprivCommand(user) + QStringList{QString::fromStdString(copy)} + arguments,
                             directory.c_str());
    std::filesystem::remove_all(directory, error);
    return exitCode;
}

int RunThisProgramAs(const UserIdentity &user, int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return RunThisProgramAs(user, arguments);
}

int RunCommandAs(const UserIdentity &user, const QStringList &command)
{
    return Run(SetprivCommand(user) + command, "/");
}
