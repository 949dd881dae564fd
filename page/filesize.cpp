#include "filesize.h"

#include "concurrentlookups.h"
#include "failure.h"
#include "folderentry.h"
#include "stepcontrol.h"
#include "threadslot.h"

#include <QScopeGuard>

#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// File systems whose listing brings every entry's attributes along, so
// that a lookup right after it is answered without a round trip: network
// file systems (NFS with READDIRPLUS, SMB, 9p, Ceph) and FUSE (sshfs keeps
// what its listing brought for a while). Constants the kernel's headers do
// not all carry.
bool ListingBringsAttributes(int folder)
{
    constexpr unsigned long fuseMagic = 0x65735546;
    constexpr unsigned long cifsMagic = 0xFF534D42;
    constexpr unsigned long smb2Magic = 0xFE534D42;
    constexpr unsigned long cephMagic = 0x00C36400;
    struct statfs status {};
    if (::fstatfs(folder, &status) != 0)
        return false;
    switch (static_cast<unsigned long>(status.f_type)) {
    case fuseMagic:
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case cifsMagic:
    case smb2Magic:
    case V9FS_MAGIC:
    case cephMagic:
        return true;
    default:
        return false;
    }
}

// Lists the folder afresh, to its end, and forgets what it listed: the
// file system keeps every entry's attributes for the lookups that follow.
void ListAfresh(int folder, const std::stop_token &stop)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *stream = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!stream) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const auto closeStream = qScopeGuard([stream] { ::closedir(stream); });
    while (!stop.stop_requested() && ::readdir(stream)) {
    }
}

// Whether listing a folder of `entries` entries is quicker than asking for
// `names` of them one by one. On sshfs a listing takes some 0.1 ms an
// entry, a lookup of a name not yet known 3 to 12 ms (1 and 5 ms each way),
// and a share answers a folder's first lookups one at a time: the listing
// pays once one entry in 32 is asked for.
bool ListingPays(qsizetype names, qsizetype entries)
{
    return names > 0 && (entries <= 0 || names * 32 >= entries);
}

} // namespace

quint64 FileSizeOf(int folder, const QByteArray &name)
{
    // Looked at, never opened: opening would block on a FIFO. A name with
    // a NUL byte or a slash is none of the folder's.
    const FolderEntry entry = LookAtEntry(folder, name);
    if (entry.type == FolderEntry::Type::LinkNotFollowed) {
        Failure notFollowed{Failure::Kind::LinkNotFollowed};
        notFollowed.name = name;
        throw Failed(notFollowed);
    }
    return entry.type == FolderEntry::Type::File ? entry.size : 0;
}

QList<quint64> FileSizesOf(int folder, const QList<QByteArray> &names, std::stop_token stop,
                           std::atomic<qsizetype> *lookedUp)
{
    QList<quint64> sizes(names.size(), 0);
    {
        const SizeLookups lookups(folder, names, sizes.data(), 0, std::move(stop), lookedUp);
        lookups.waitForAll();
    } // its end waits for every lookup
    return sizes;
}

SizeLookups::SizeLookups(int folder, const QList<QByteArray> &names, quint64 *sizes,
                         qsizetype entries, std::stop_token stop,
                         std::atomic<qsizetype> *lookedUp)
    : m_folder(folder)
    , m_names(names)
    , m_entries(entries)
    , m_sizes(sizes)
    , m_stop(std::move(stop))
    , m_lookedUp(lookedUp)
    , m_known(std::make_unique<std::atomic<int>[]>(size_t(names.size())))
{
    m_onStop.emplace(m_stop, [this] { end(std::make_exception_ptr(StepCancelled())); });
    if (std::optional<ThreadSlot> slot = ThreadSlot::take()) {
        try {
            m_thread = std::thread([this, slot = std::move(*slot)]() mutable {
                lookUp();
                slot.giveBack();
            });
            return;
        } catch (const std::system_error &) {
        }
    }
    lookUp(); // no thread to spare: the page waits for all of them
}

SizeLookups::~SizeLookups()
{
    if (m_thread.joinable())
        m_thread.join();
}

void SizeLookups::lookUp()
{
    try {
        // On a share, one listing answers all the lookups that follow, as
        // "ls -l" gets its sizes; one question per name would each cross
        // the network, and a share takes a folder's first lookups one at a
        // time.
        if (ListingPays(m_names.size(), m_entries) && ListingBringsAttributes(m_folder))
            ListAfresh(m_folder, m_stop);
        LookUpConcurrently(
                m_names.size(),
                [this](qsizetype i) {
                    m_sizes[i] = FileSizeOf(m_folder, m_names.at(i));
                    int unknown = 0;
                    if (m_known[size_t(i)].compare_exchange_strong(unknown, 1,
                                                                   std::memory_order_release))
                        m_known[size_t(i)].notify_all();
                },
                m_stop, m_lookedUp);
        end(m_stop.stop_requested() ? std::make_exception_ptr(StepCancelled()) : nullptr);
    } catch (...) {
        end(std::current_exception());
    }
}

void SizeLookups::end(std::exception_ptr failure)
{
    std::call_once(m_ended, [&] {
        m_failure = std::move(failure);
        for (qsizetype i = 0; i < m_names.size(); ++i) {
            int unknown = 0;
            if (m_known[size_t(i)].compare_exchange_strong(unknown, 2, std::memory_order_release))
                m_known[size_t(i)].notify_all();
        }
    });
}

void SizeLookups::waitForAll() const
{
    try {
        for (qsizetype row = 0; row < m_names.size(); ++row)
            waitForRow(row);
    } catch (const StepCancelled &) {
    }
}

bool SizeLookups::rowSettled(qsizetype row) const
{
    return m_known[size_t(row)].load(std::memory_order_acquire) != 0;
}

void SizeLookups::waitForRow(qsizetype row) const
{
    std::atomic<int> &known = m_known[size_t(row)];
    int state = known.load(std::memory_order_acquire);
    while (state == 0) {
        known.wait(0, std::memory_order_acquire);
        state = known.load(std::memory_order_acquire);
    }
    if (state == 2)
        std::rethrow_exception(m_failure);
}
