// Preloaded into a test (LD_PRELOAD), makes one call of the page file's
// wait, as on a disk that stalls: while the file named by the environment
// variable POMADUX_STALL_CONTROL exists, every call of the kind it names
// (one word: "tmpfile", "write", "fsync", "fchmod" or "renameat") waits
// before it is made, and the file of that name with ".stalled" after it is
// made. Writes and syncs wait only for regular files, so that the event
// loop's own wake-ups go on. Everything else passes straight on.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

template<typename Function>
Function Next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// What the control file names, read without any call this shim makes wait.
bool Named(const char *call)
{
    static const char *const control = std::getenv("POMADUX_STALL_CONTROL");
    if (!control)
        return false;
    const int fd = int(::syscall(SYS_openat, AT_FDCWD, control, O_RDONLY | O_CLOEXEC));
    if (fd < 0)
        return false;
    char word[32] = {};
    const long length = ::syscall(SYS_read, fd, word, sizeof word - 1);
    ::syscall(SYS_close, fd);
    if (length <= 0)
        return false;
    word[std::strcspn(word, " \n")] = '\0';
    return std::strcmp(word, call) == 0;
}

// The control file's name with ".stalled" after it, made once a call
// waits, so that a test knows the program has come that far.
void SayStalled()
{
    static const char *const control = std::getenv("POMADUX_STALL_CONTROL");
    char marker[4096];
    if (!control || std::strlen(control) + 9 > sizeof marker)
        return;
    std::strcpy(marker, control);
    std::strcat(marker, ".stalled");
    const int fd = int(::syscall(SYS_openat, AT_FDCWD, marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (fd >= 0)
        ::syscall(SYS_close, fd);
}

void StallWhileNamed(const char *call)
{
    const int saved = errno;
    if (Named(call))
        SayStalled();
    while (Named(call)) {
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
    errno = saved;
}

bool IsRegular(int fd)
{
    struct stat status {};
    return ::syscall(SYS_fstat, fd, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

extern "C" {

int openat(int directory, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | __O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE)
        StallWhileNamed("tmpfile");
    static const auto next = Next<int (*)(int, const char *, int, ...)>("openat");
    return next(directory, path, flags, mode);
}

ssize_t write(int fd, const void *data, size_t size)
{
    if (IsRegular(fd))
        StallWhileNamed("write");
    static const auto next = Next<ssize_t (*)(int, const void *, size_t)>("write");
    return next(fd, data, size);
}

int fsync(int fd)
{
    StallWhileNamed("fsync");
    static const auto next = Next<int (*)(int)>("fsync");
    return next(fd);
}

int fchmod(int fd, mode_t mode)
{
    StallWhileNamed("fchmod");
    static const auto next = Next<int (*)(int, mode_t)>("fchmod");
    return next(fd, mode);
}

int renameat(int oldDirectory, const char *oldPath, int newDirectory, const char *newPath)
{
    StallWhileNamed("renameat");
    static const auto next = Next<int (*)(int, const char *, int, const char *)>("renameat");
    return next(oldDirectory, oldPath, newDirectory, newPath);
}

} // extern "C"
