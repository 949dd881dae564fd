/*
 * Gives a test a working directory of its own and fills it through plain system calls, so that
 * names reach the file system as the bytes given. Relative names land in the scratch directory
 * only while a ScratchDirectory is alive, and are removed with it. Setup calls go through one
 * shared check, which ends the program with the text for errno. The readers and listings give back
 * contents and names for comparison.
 */
#include "scratchdirectory.h"

#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Reports errno as it stands, so the call being checked belongs in the argument or directly before
// it.
void Check(bool done, const char *what, const QByteArray &name)
{
    if (!done)
        qFatal("%s %s: %s", what, name.constData(), std::strerror(errno));
}

} // namespace

// m_directory is declared first and so is created first, but creating it changes no working
// directory: m_previous still gets the old one.
ScratchDirectory::ScratchDirectory()
    : m_previous(QByteArray::fromStdString(std::filesystem::current_path().native()))
{
    Check(m_directory.isValid(), "create", "temporary directory");
    m_directory.setAutoRemove(false); // see the destructor
    Check(::chdir(path().constData()) == 0, "enter", path());
}

ScratchDirectory::~ScratchDirectory()
{
    // Leaves the directory before removing it, so that the process does not stay in a deleted one.
    if (::chdir(m_previous.constData()) != 0)
        qWarning("cannot return to %s", m_previous.constData());
    // Tests may leave directories without permissions behind, and Qt's own
    // removal skips names that are not UTF-8: remove by raw bytes.
    std::error_code ignored;
    const std::string root = path().toStdString();
    // The root needs its permissions before the walk, which could not open it otherwise.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root, ignored)) {
        // The walk hands out a directory before it goes into it, so permissions added here come in
        // time. is_directory follows links, hence the second test: permissions would change the
        // link's target, which may lie outside the scratch directory.
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(root, ignored);
}

QByteArray ScratchDirectory::path() const
{
    return QFile::encodeName(m_directory.path());
}

// O_DIRECTORY makes the open fail for anything but a directory, and O_CLOEXEC keeps the descriptor
// from programs started meanwhile.
HeldFolder::HeldFolder(const QByteArray &path)
    : m_fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    Check(m_fd >= 0, "open", path);
}

HeldFolder::~HeldFolder()
{
    ::close(m_fd);
}

void MakeFile(const QByteArray &name, qint64 size)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0, "create", name);
    // The file is empty after O_TRUNC, so all `size` bytes read as zeros, even where a longer file
    // stood before.
    Check(::ftruncate(fd, size) == 0, "size", name);
    ::close(fd);
}

void MakeFileWith(const QByteArray &name, const QByteArray &content)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Check(fd >= 0, "create", name);
    // A write that takes only part of the content fails the check too.
    Check(::write(fd, content.constData(), content.size()) == content.size(), "write", name);
    ::close(fd);
}

void MakeDirectory(const QByteArray &name)
{
    Check(::mkdir(name.constData(), 0755) == 0, "make directory", name);
}

void MakeSymlink(const QByteArray &target, const QByteArray &name)
{
    // The target is stored as given and need not exist, so dangling links can be made.
    Check(::symlink(target.constData(), name.constData()) == 0, "link", name);
}

void MakeFifo(const QByteArray &name)
{
    Check(::mkfifo(name.constData(), 0644) == 0, "make FIFO", name);
}

void MakeSocket(const QByteArray &name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    Check(fd >= 0, "socket for", name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must leave room for the closing zero, which the zeroed `address` provides: with the
    // 108 bytes Linux has here, 107 fit and 108 do not.
    Check(size_t(name.size()) < sizeof address.sun_path, "name too long for a socket:", name);
    std::memcpy(address.sun_path, name.constData(), name.size());
    Check(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0, "bind", name);
    ::close(fd); // the socket file stays
}

void MakeSampleHome()
{
    MakeFile("a.txt", 100);
    MakeFile("B.txt", 2048);
    MakeFileWith("index.html", "old page");
    MakeFile(".hidden", 1);
    // docs has to exist before the file in it is made.
    MakeDirectory("docs");
    MakeFile("docs/d1.txt", 5000);
    MakeDirectory(".config");
}

QByteArray ReadWholeFile(const QByteArray &name)
{
    std::ifstream file(name.constData(), std::ios::binary);
    Check(file.good(), "read", name);
    const std::string content{std::istreambuf_iterator<char>(file), {}};
    return QByteArray::fromStdString(content);
}

QByteArray BytesOrNone(const QByteArray &name)
{
    std::ifstream file(name.constData(), std::ios::binary);
    if (!file.good())
        return "none";
    const std::string content{std::istreambuf_iterator<char>(file), {}};
    return QByteArray::fromStdString(content);
}

QStringList EntriesOfWorkingDirectory()
{
    QStringList names;
    for (const auto &entry : std::filesystem::directory_iterator("."))
        names << QString::fromStdString(entry.path().filename().native());
    // Directory order is arbitrary, so the names are sorted by character code, capitals before
    // small letters: the sample home gives .config, .hidden, B.txt, a.txt, docs, index.html.
    names.sort();
    return names;
}

QByteArray WorkingDirectory()
{
    return QByteArray::fromStdString(std::filesystem::current_path().native());
}

QStringList Leftovers(const QByteArray &directory)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(directory.toStdString(), error);
    if (error)
        qFatal("read %s: %s", directory.constData(), error.message().c_str());
    QStringList leftovers;
    for (const auto &entry : entries) {
        const QByteArray name = QByteArray::fromStdString(entry.path().filename().native());
        // The last dot matters: ".index.html.x" counts, "index.html" and ".index.html" do not.
        if (name.startsWith(".index.html."))
            leftovers << QFile::decodeName(name);
    }
    leftovers.sort();
    return leftovers;
}
