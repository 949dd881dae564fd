// What no program that writes a link page of a folder can avoid, done as
// simply as it can be done, for run-command-benchmark to time beside
// `pomadux --write` and `tree -H`:
//
//   bench_floor DIR BYTES
//
// lists DIR, takes one stat of every name after another in the order the
// listing gave them, then writes BYTES bytes (the page's length) to a new
// file in DIR, syncs it once and removes it again. No sorting, no page to
// make, no old page to keep. Plain C++ and the system's calls only: its
// start costs what a small program's start costs.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "bench_floor: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_floor DIR BYTES\n");
        return 2;
    }
    const long long bytes = std::atoll(argv[2]);
    const int folder = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *stream = folder >= 0 ? ::fdopendir(::dup(folder)) : nullptr;
    if (!stream)
        Fail(argv[1]);
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(stream)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    ::closedir(stream);

    unsigned long long total = 0; // used, so that no stat is left out
    for (const std::string &name : names) {
        struct stat status {};
        if (::fstatat(folder, name.c_str(), &status, 0) == 0)
            total += static_cast<unsigned long long>(status.st_size);
    }

    constexpr char pageName[] = ".bench-floor-page";
    const int page = ::openat(folder, pageName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (page < 0)
        Fail(pageName);
    const std::vector<char> piece(1 << 20, 'x');
    for (long long left = bytes; left > 0;) {
        const ssize_t written = ::write(page, piece.data(), size_t(std::min<long long>(left, 1 << 20)));
        if (written <= 0)
            Fail(pageName);
        left -= written;
    }
    if (::fsync(page) != 0)
        Fail(pageName);
    ::close(page);
    ::unlinkat(folder, pageName, 0);
    return total == ~0ULL ? 1 : 0;
}
