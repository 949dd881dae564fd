// Preloaded into a test (LD_PRELOAD), makes one kind of call on one file
// fail, as a disk that fails does. POMADUX_FAULT names the kind and which
// of its calls, counted from 1:
//   "write 3"      the third write fails (EIO), pwrite() counted as write();
//   "write 3+"     the third and every later one fail;
//   "short 3"      the third writes half of what it was given, and the
//                  fourth fails as on a disk that is full (ENOSPC);
//   "fsync 1", "fsync 1+", "ftruncate 1", "ftruncate 1+"   as "write";
//   "lock 1"       the first open file description lock (F_OFD_SETLK)
//                  fails as on a file system that gives none (ENOLCK);
//   "fchmod 1"     the first fchmod of any regular file fails (EPERM): a
//                  new file has no name to pick it out by;
//   "stall 2+"     the second write and every later one wait while the
//                  file named by POMADUX_FAULT_CONTROL exists;
//   "rename 1"     the first renameat() of any name waits so: a new page
//                  has a name of its own until it takes the page's.
// Writes, syncs, truncations and locks count only on the file whose last
// name is POMADUX_FAULT_FILE ("index.html"). Everything else passes straight on.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

template<typename Function>
Function Next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

struct Fault
{
    char call[16] = {};
    long first = 0; // 0: none
    bool onward = false;
};

const Fault &TheFault()
{
    static const Fault fault = [] {
        Fault parsed;
        const char *text = std::getenv("POMADUX_FAULT");
        if (!text)
            return parsed;
        const size_t length = std::strcspn(text, " ");
        if (length == 0 || length >= sizeof parsed.call || text[length] != ' ')
            return parsed;
        std::memcpy(parsed.call, text, length);
        char *end = nullptr;
        parsed.first = std::strtol(text + length + 1, &end, 10);
        parsed.onward = end && *end == '+';
        return parsed;
    }();
    return fault;
}

// Whether `fd` is the file the fault is meant for.
bool IsTarget(int fd)
{
    static const char *const name = std::getenv("POMADUX_FAULT_FILE");
    if (!name)
        return false;
    char self[64];
    char path[4096];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const long length = ::syscall(SYS_readlinkat, AT_FDCWD, self, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const char *last = std::strrchr(path, '/');
    return last && std::strcmp(last + 1, name) == 0;
}

bool IsRegular(int fd)
{
    struct stat status {};
    return ::syscall(SYS_fstat, fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Counts a call of `kind` and tells whether it is one the fault hits.
bool Hits(const char *kind, std::atomic<long> &count)
{
    const Fault &fault = TheFault();
    if (fault.first == 0 || std::strcmp(fault.call, kind) != 0)
        return false;
    const long number = ++count;
    return number == fault.first || (fault.onward && number > fault.first);
}

void StallWhileControlExists()
{
    const char *control = std::getenv("POMADUX_FAULT_CONTROL");
    struct stat status {};
    while (control && ::syscall(SYS_newfstatat, AT_FDCWD, control, &status, 0) == 0) {
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

std::atomic<long> writes{0}, shortWrites{0}, stalls{0}, syncs{0}, truncations{0}, modeChanges{0},
        locks{0}, renames{0};
std::atomic<bool> fullAfterShort{false};

} // namespace

extern "C" {

} // extern "C"

namespace {

// What a write of `size` bytes into `fd` meets: -1 where it fails (errno
// set), else how many bytes it may write.
ssize_t Meets(int fd, size_t size)
{
    if (!IsTarget(fd))
        return ssize_t(size);
    if (Hits("write", writes)) {
        errno = EIO;
        return -1;
    }
    if (fullAfterShort.exchange(false)) {
        errno = ENOSPC;
        return -1;
    }
    if (Hits("short", shortWrites) && size > 1) {
        fullAfterShort = true;
        return ssize_t(size / 2);
    }
    if (Hits("stall", stalls))
        StallWhileControlExists();
    return ssize_t(size);
}

} // namespace

extern "C" {

// write() and pwrite() count alike: a page is written by the one and
// written back by the other.
ssize_t write(int fd, const void *data, size_t size)
{
    static const auto next = Next<ssize_t (*)(int, const void *, size_t)>("write");
    const ssize_t allowed = Meets(fd, size);
    return allowed < 0 ? -1 : next(fd, data, size_t(allowed));
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    static const auto next = Next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    const ssize_t allowed = Meets(fd, size);
    return allowed < 0 ? -1 : next(fd, data, size_t(allowed), offset);
}

ssize_t pwrite64(int fd, const void *data, size_t size, off64_t offset)
{
    return pwrite(fd, data, size, off_t(offset));
}

int fsync(int fd)
{
    static const auto next = Next<int (*)(int)>("fsync");
    if (IsTarget(fd) && Hits("fsync", syncs)) {
        errno = EIO;
        return -1;
    }
    return next(fd);
}

int ftruncate(int fd, off_t length)
{
    static const auto next = Next<int (*)(int, off_t)>("ftruncate");
    if (IsTarget(fd) && Hits("ftruncate", truncations)) {
        errno = EIO;
        return -1;
    }
    return next(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    return ftruncate(fd, off_t(length));
}

// The argument, whatever its type, is passed on as the C library takes it.
int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    static const auto next = Next<int (*)(int, int, ...)>("fcntl");
    if (command == F_OFD_SETLK && IsTarget(fd) && Hits("lock", locks)) {
        errno = ENOLCK;
        return -1;
    }
    return next(fd, command, argument);
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to)
{
    static const auto next = Next<int (*)(int, const char *, int, const char *)>("renameat");
    if (Hits("rename", renames))
        StallWhileControlExists();
    return next(fromFolder, from, toFolder, to);
}

int fchmod(int fd, mode_t mode)
{
    static const auto next = Next<int (*)(int, mode_t)>("fchmod");
    if (IsRegular(fd) && Hits("fchmod", modeChanges)) {
        errno = EPERM;
        return -1;
    }
    return next(fd, mode);
}

} // extern "C"
