#include "directorylisting.h"

#include "concurrentlookups.h"
#include "directorypath.h"
#include "folderentry.h"
#include "folderwatch.h"
#include "namecollation.h"
#include "threadslot.h"
#include "visibletext.h"
#include "wording.h"

#include <QScopeGuard>
#include <QString>

#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowCannotOpen(const QByteArray &path, int error)
{
    throw Failed(Failure::Kind::FolderUnreadable, path, error);
}

// Stands for an entry whose type the entry itself does not tell (a link,
// or a file system that leaves types out) until it is looked up.
constexpr unsigned char notYetKnown = 0xFF;

bool MustBeLookedUp(unsigned char type)
{
    return type == DT_LNK || type == DT_UNKNOWN;
}

// Stands for a symbolic link that is not followed (see LookAtEntry()).
constexpr unsigned char linkNotFollowed = 0xFE;

// The type of the entry, links followed where they may be; DT_UNKNOWN for
// a dangling link.
unsigned char LookUpType(int directory, const QByteArray &name)
{
    switch (LookAtEntry(directory, name).type) {
    case FolderEntry::Type::File:
        return DT_REG;
    case FolderEntry::Type::Folder:
        return DT_DIR;
    case FolderEntry::Type::LinkNotFollowed:
        return linkNotFollowed;
    default:
        return DT_UNKNOWN;
    }
}

// The folder of the place: as given where the person named it, else every
// link on the way judged, from the root or from the folder held.
int OpenPlace(const DirectoryPlace &place)
{
    if (place.asGiven) {
        const int fd = ::openat(AT_FDCWD, place.relative.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            ThrowCannotOpen(place.path, errno);
        return fd;
    }
    const OpenedFolder opened = OpenFolderFrom(place.from ? place.from->fd() : AT_FDCWD, place.relative);
    if (opened.linkNotFollowed) {
        Failure notFollowed{Failure::Kind::LinkNotFollowed, ParentPath(place.path)};
        notFollowed.name = LastPathPart(place.path);
        throw Failed(notFollowed);
    }
    if (opened.fd < 0)
        ThrowCannotOpen(place.path, opened.error);
    return opened.fd;
}

// The entries of a directory as the kernel hands them out, read on a thread
// of their own one batch ahead of the thread that takes them: the kernel's
// reading of a large folder and the copying of its names took about as long
// as each other, one after the other.
class EntriesAhead
{
public:
    // The directory open as `fd`, read from where its offset is.
    explicit EntriesAhead(int fd)
        : m_fd(fd)
    {
        if (std::optional<ThreadSlot> slot = ThreadSlot::take()) {
            try {
                m_thread = std::thread([this, slot = std::move(*slot)]() mutable {
                    readAhead();
                    slot.giveBack();
                });
            } catch (const std::system_error &) {
            }
        }
    }
    ~EntriesAhead()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    EntriesAhead(const EntriesAhead &) = delete;
    EntriesAhead &operator=(const EntriesAhead &) = delete;

    // Calls `take(entry)` for each entry of the next batch. False at the
    // end, with errno 0, or where the reading failed, with its errno.
    template<typename Take>
    bool next(const Take &take)
    {
        Batch &batch = m_batches[m_taken % 2];
        if (!m_thread.joinable()) {
            fill(batch);
        } else {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&batch] { return batch.full; });
        }
        const bool more = batch.length > 0;
        const int error = batch.error;
        for (ssize_t at = 0; at < batch.length;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(batch.bytes.get() + at);
            take(*entry);
            at += entry->d_reclen;
        }
        {
            const std::lock_guard lock(m_mutex);
            batch.full = false;
            ++m_taken;
        }
        m_changed.notify_all();
        errno = error;
        return more;
    }

private:
    // A few thousand entries: few enough turns, and little waiting for the
    // first.
    static constexpr size_t batchSize = 256 * 1024;

    struct Batch
    {
        std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(batchSize);
        ssize_t length = 0;
        int error = 0;
        bool full = false;
    };

    void fill(Batch &batch)
    {
        do
            batch.length = ::getdents64(m_fd, batch.bytes.get(), batchSize);
        while (batch.length < 0 && errno == EINTR);
        batch.error = batch.length < 0 ? errno : 0;
        batch.length = qMax<ssize_t>(batch.length, 0);
    }

    void readAhead()
    {
        for (qsizetype filled = 0;; ++filled) {
            Batch &batch = m_batches[filled % 2];
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopped || !batch.full; });
                if (m_stopped)
                    return;
            }
            fill(batch);
            const bool last = batch.length == 0;
            {
                const std::lock_guard lock(m_mutex);
                batch.full = true;
            }
            m_changed.notify_all();
            if (last)
                return;
        }
    }

    const int m_fd;
    Batch m_batches[2];
    qsizetype m_taken = 0;
    std::mutex m_mutex; // guards the batches' `full` and the one below
    std::condition_variable m_changed;
    bool m_stopped = false;
    std::thread m_thread;
};

} // namespace

DirectoryListing DirectoryReading::read(std::stop_token stop)
{
    // On a share one request, where nothing changed, instead of a listing
    // and a lookup for each entry; the folder is not even opened again.
    if (m_since && m_place.from && m_place.relative == ".") {
        const FolderStamp now = FolderStamp::Of(m_place.from->fd());
        if (m_since->provesUnchanged(now)) {
            DirectoryListing listing;
            listing.path = m_place.path;
            listing.directory = m_place.from;
            listing.stamp = *m_since;
            listing.unchanged = true;
            return listing;
        }
    }

    const int fd = OpenPlace(m_place);
    const auto directory = std::make_shared<const OpenDirectory>(fd);
    // Opened from the root, the path is what was just opened; opened
    // relative to a held folder, it is where that one is now.
    std::optional<QByteArray> path = CurrentPathOf(fd, m_place.path);
    if (!path && m_place.from)
        throw Failed(Failure::Kind::FolderGone, m_place.path);
    {
        const std::lock_guard lock(m_mutex);
        m_directory = directory;
        m_path = path.value_or(m_place.path);
    }
    // Before the first entry is read: what changes meanwhile is heard of.
    const bool seenHere = FolderWatch::SeesAllChangesOf(fd);
    const int watch = m_watch && seenHere ? m_watch->add(fd) : -1;
    const FolderStamp stamp = FolderStamp::Of(fd);

    // Names come straight from the system: Qt's directory classes skip
    // names that are not valid UTF-8, and the page must link every file.
    // The entries are read from a descriptor of their own, so that the open
    // one stays at hand for the lookups and for entering the directory.
    const int streamFd = ::dup(fd);
    if (streamFd < 0)
        ThrowCannotOpen(m_place.path, errno);
    const auto closeStream = qScopeGuard([streamFd] { ::close(streamFd); });
    QList<QByteArray> names;
    QList<QByteArray> hiddenKept;
    std::vector<unsigned char> types;
    {
        EntriesAhead entries(streamFd);
        const auto take = [&](const dirent64 &entry) {
            if (entry.d_name[0] == '.') {
                if (m_keepHidden && m_keepHidden(entry.d_name))
                    hiddenKept << QByteArray(entry.d_name);
                return;
            }
            names << QByteArray(entry.d_name);
            types.push_back(MustBeLookedUp(entry.d_type) ? notYetKnown : entry.d_type);
            ++m_entriesRead;
        };
        for (;;) {
            if (stop.stop_requested())
                return answeredSoFar();
            if (!entries.next(take)) {
                if (errno != 0)
                    ThrowCannotOpen(m_place.path, errno);
                break;
            }
        }
    }

    std::vector<qsizetype> toLookUp;
    QList<QByteArray> followed;
    {
        const std::lock_guard lock(m_mutex);
        m_names = std::move(names);
        m_types = std::make_unique<std::atomic<unsigned char>[]>(types.size());
        for (size_t i = 0; i < types.size(); ++i) {
            m_types[i] = types[i];
            if (types[i] == notYetKnown) {
                toLookUp.push_back(qsizetype(i));
                if (watch >= 0)
                    followed << m_names.at(qsizetype(i));
            }
        }
    }
    m_entriesToLookUp = qsizetype(toLookUp.size());
    // The names stay as they are until every lookup has returned.
    const QList<QByteArray> &allNames = m_names;
    LookUpConcurrently(
            qsizetype(toLookUp.size()),
            [&](qsizetype i) {
                const qsizetype entry = toLookUp[size_t(i)];
                m_types[size_t(entry)] = LookUpType(fd, allNames.at(entry));
            },
            stop, &m_entriesLookedUp);
    if (stop.stop_requested())
        return answeredSoFar();

    // The files are sorted out of the names in place: a million names are
    // not held twice.
    DirectoryListing listing;
    listing.path = path.value_or(m_place.path);
    listing.throughLink = listing.path != KernelPathOf(fd);
    listing.directory = directory;
    listing.hiddenKept = std::move(hiddenKept);
    listing.watch = watch;
    listing.stamp = stamp;
    listing.seenHere = seenHere;
    listing.followed = std::move(followed);
    {
        const std::lock_guard lock(m_mutex);
        qsizetype kept = 0;
        for (qsizetype i = 0; i < m_names.size(); ++i) {
            const unsigned char type = m_types[size_t(i)];
            if (type == DT_REG)
                m_names[kept++] = std::move(m_names[i]);
            else if (type == DT_DIR)
                listing.subdirectories << std::move(m_names[i]);
            else if (type == linkNotFollowed)
                listing.linksNotFollowed << std::move(m_names[i]);
        }
        m_names.resize(kept);
        listing.files = std::move(m_names);
        // Until the sorted listing is kept below, none answered so far.
        m_names = {};
        m_types.reset();
    }
    SortForDisplay(listing.files);
    SortForDisplay(listing.subdirectories);
    const std::lock_guard lock(m_mutex);
    m_complete = listing;
    return listing;
}

DirectoryListing DirectoryReading::answeredSoFar() const
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_complete)
            return *m_complete;
    }
    return listAnswered();
}

DirectoryListing DirectoryReading::listAnswered() const
{
    DirectoryListing listing;
    {
        const std::lock_guard lock(m_mutex);
        listing.path = m_path.isEmpty() ? m_place.path : m_path;
        listing.directory = m_directory;
        for (qsizetype i = 0; i < m_names.size(); ++i) {
            switch (m_types[size_t(i)].load()) {
            case DT_REG:
                listing.files << m_names.at(i);
                break;
            case DT_DIR:
                listing.subdirectories << m_names.at(i);
                break;
            default:
                break;
            }
        }
    }
    SortForDisplay(listing.files);
    SortForDisplay(listing.subdirectories);
    return listing;
}

StepState DirectoryReading::state() const
{
    StepState state;
    state.text = FolderBeingReadText(ShownName(m_place.path)) + u'\n';
    if (m_entriesToLookUp > 0) {
        state.done = m_entriesLookedUp;
        state.total = m_entriesToLookUp;
        state.text += EntriesCheckedText(state.done, state.total);
    } else {
        state.text += EntriesReadText(m_entriesRead);
    }
    return state;
}

DirectoryListing ReadDirectory(const QByteArray &path)
{
    return DirectoryReading(path).read();
}

void ChangeWorkingDirectory(const DirectoryListing &listing)
{
    if (!listing.directory || ::fchdir(listing.directory->fd()) != 0)
        ThrowCannotOpen(listing.path, listing.directory ? errno : ENOENT);
}
