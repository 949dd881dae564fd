#pragma once

#include "pagelines.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

// The size in bytes of the regular file called `name` in the directory
// open as `folder`, symbolic links followed where they may be (see
// LookAtEntry()). Anything else - a missing name, a directory, a dangling
// link, a FIFO, a socket, a device, a name we may not look at - gives 0,
// so a page can always be made; but a link that is not followed throws
// Failed (LinkNotFollowed, `name` set): a page must not publish what it
// leads to, not even that it is empty.
quint64 FileSizeOf(int folder, const QByteArray &name);

// The sizes of the files, in order, as FileSizeOf() gives them one after
// the other, but looked up concurrently: a network share answers many
// questions at once. On a network or FUSE file system the folder is listed
// afresh first, which brings every entry's attributes along, so that the
// lookups are answered from that, as for "ls -l", not each across the
// network. Once `stop` is requested the sizes not yet looked up stay 0.
// `lookedUp`, when given, counts the sizes known. SizeLookups below, waited
// for to its end; throws what FileSizeOf() threw.
QList<quint64> FileSizesOf(int folder, const QList<QByteArray> &names, std::stop_token stop = {},
                           std::atomic<qsizetype> *lookedUp = nullptr);

// FileSizesOf() into `sizes` (one per name, 0 until known), on threads of
// its own while the caller goes on - writing the page, whose rows wait for
// their sizes here: on a share the page's bytes go out while the sizes come
// in. The folder is listed afresh only where that pays: where the names
// are not a handful out of its `entries` (0: unknown, listed). Where the
// program has no thread to spare, the sizes are looked up before the
// constructor returns.
class SizeLookups final : public RowGate
{
public:
    SizeLookups(int folder, const QList<QByteArray> &names, quint64 *sizes, qsizetype entries,
                std::stop_token stop, std::atomic<qsizetype> *lookedUp = nullptr);
    // Waits for the lookups to end: the sizes are then the caller's.
    ~SizeLookups();
    SizeLookups(const SizeLookups &) = delete;
    SizeLookups &operator=(const SizeLookups &) = delete;

    // Returns once every size is known, or never will be; throws what the
    // lookups threw, but for a stop.
    void waitForAll() const;

    bool rowSettled(qsizetype row) const override;
    // Returns once the size of row `row` is known. Throws what the lookups
    // threw, or StepCancelled where they were stopped before it.
    void waitForRow(qsizetype row) const override;

private:
    void lookUp();
    // Ends the lookups, once: every row not known by now never will be.
    void end(std::exception_ptr failure);

    const int m_folder;
    const QList<QByteArray> m_names;
    const qsizetype m_entries;
    quint64 *const m_sizes;
    const std::stop_token m_stop;
    std::atomic<qsizetype> *const m_lookedUp;
    // Per row: 0 while looked up, 1 known, 2 never to be known.
    std::unique_ptr<std::atomic<int>[]> m_known; // int: what a futex waits on
    std::exception_ptr m_failure; // set before rows are marked 2
    std::once_flag m_ended;
    std::thread m_thread;
    // A stop ends the waiting at once, though a lookup may hang on: the
    // page's writer then cleans up and the step ends cancelled.
    std::optional<std::stop_callback<std::function<void()>>> m_onStop;
};
