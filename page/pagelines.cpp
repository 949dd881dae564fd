#include "pagelines.h"

#include "threadslot.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr qsizetype pieceSize = 1 << 20;
constexpr qsizetype smallestPieceToWait = 64 * 1024;
constexpr qsizetype prefetchDistance = 8; // rows ahead

// Making a long table's lines took most of the time of writing its page,
// where handing them to the kernel took a fraction: they are made ahead of
// the writing, in runs of this many rows, side by side on threads of their
// own. A run of realistic names is some 400 KB.
constexpr qsizetype rowsPerRun = 1024;
constexpr int mostRunMakers = 6;

// The longest line so far, and the first of that length.
struct WidestLine
{
    qsizetype line = 0;
    qsizetype length = -1;

    void take(qsizetype otherLine, qsizetype otherLength)
    {
        if (otherLength > length) {
            length = otherLength;
            line = otherLine;
        }
    }
};

// Makes runs 0 to count - 1 ahead of the thread that writes them, on
// threads of its own, as many as ThreadSlot allows up to mostRunMakers, each
// run into a buffer of its own and no more than two runs per thread ahead of
// the writing. next() hands them over in order.
class RunsAhead
{
public:
    using Make = std::function<void(qsizetype run, QByteArray &out, WidestLine &widest)>;

    struct Run
    {
        QByteArray bytes;
        WidestLine widest;
        std::exception_ptr failure;
        bool made = false;
    };

    RunsAhead(qsizetype count, Make make)
        : m_count(count), m_make(std::move(make))
    {
        const int cores = int(std::thread::hardware_concurrency());
        const int makers = int(std::clamp<qsizetype>(qMin(count, qsizetype(cores) - 1), 1, mostRunMakers));
        m_runs.resize(size_t(2 * makers));
        for (int i = 0; i < makers; ++i) {
            std::optional<ThreadSlot> slot = ThreadSlot::take();
            if (!slot)
                break; // fewer threads: the program keeps them for steps
            try {
                m_threads.emplace_back([this, slot = std::move(*slot)]() mutable {
                    makeRuns();
                    slot.giveBack();
                });
            } catch (const std::system_error &) {
                break;
            }
        }
    }
    // Runs that are being made are made to their end.
    ~RunsAhead()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    RunsAhead(const RunsAhead &) = delete;
    RunsAhead &operator=(const RunsAhead &) = delete;

    // Whether any thread makes the runs; without one, nothing is made.
    bool started() const { return !m_threads.empty(); }
    // Whether next() would return at once.
    bool nextMade()
    {
        const std::lock_guard lock(m_mutex);
        return runOf(m_written).made;
    }
    // The next run, once it is made; throws what making it threw. It is
    // the caller's until done().
    const Run &next()
    {
        std::unique_lock lock(m_mutex);
        Run &run = runOf(m_written);
        m_changed.wait(lock, [&run] { return run.made; });
        if (run.failure)
            std::rethrow_exception(run.failure);
        return run;
    }
    void done()
    {
        {
            const std::lock_guard lock(m_mutex);
            runOf(m_written).made = false;
            ++m_written;
        }
        m_changed.notify_all();
    }

private:
    Run &runOf(qsizetype index) { return m_runs[size_t(index) % m_runs.size()]; }

    void makeRuns()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] {
                return m_stopped || m_next >= m_count || m_next < m_written + qsizetype(m_runs.size());
            });
            if (m_stopped || m_next >= m_count)
                return;
            const qsizetype index = m_next++;
            Run &run = runOf(index);
            lock.unlock();
            run.bytes.resize(0);
            run.widest = {};
            run.failure = nullptr;
            try {
                m_make(index, run.bytes, run.widest);
            } catch (...) {
                run.failure = std::current_exception();
            }
            lock.lock();
            run.made = true;
            // A run that failed ends the writing: none after it is needed.
            m_stopped = m_stopped || run.failure;
            m_changed.notify_all();
        }
    }

    const qsizetype m_count;
    const Make m_make;
    std::mutex m_mutex; // guards the five below and what m_runs hold
    std::condition_variable m_changed;
    std::vector<Run> m_runs; // run i in place i % size
    qsizetype m_next = 0; // the next run to make
    qsizetype m_written = 0; // the runs handed over and done
    bool m_stopped = false;
    std::vector<std::thread> m_threads;
};

} // namespace

void PageLines::append(std::initializer_list<QByteArrayView> parts)
{
    for (const QByteArrayView part : parts)
        m_text.append(part);
    m_textEnds.append(m_text.size());
    // Text after a table opens a new block. The line's end is already in m_textEnds, so its number
    // there is the size less one.
    if (m_blocks.isEmpty() || m_blocks.last().table >= 0)
        m_blocks.append({size(), 0, m_textEnds.size() - 1});
    ++m_blocks.last().lineCount;
    m_widestLine = -1;
}

void PageLines::appendRows(const QList<QByteArray> &names, QList<quint64> sizes, bool firstTinted,
                           PageForm form)
{
    Q_ASSERT(names.size() == sizes.size());
    m_blocks.append({size(), FileRow::lineCount * names.size(), 0, m_tables.size()});
    m_tables.append({names, std::move(sizes), firstTinted, form});
    m_widestLine = -1;
}

quint64 *PageLines::appendRowsToCome(const QList<QByteArray> &names, bool firstTinted)
{
    appendRows(names, QList<quint64>(names.size(), 0), firstTinted);
    // The pointer survives further appends, which move the table but not its sizes' buffer;
    // clear() ends its life.
    return m_tables.last().sizes.data(); // not shared, so not copied
}

void PageLines::clear()
{
    // Keeps the memory: the next page is most likely about as large.
    m_text.resize(0);
    m_textEnds.resize(0);
    m_tables.clear();
    m_blocks.resize(0);
    m_widestLine = -1;
}

qsizetype PageLines::size() const
{
    return m_blocks.isEmpty() ? 0 : m_blocks.last().firstLine + m_blocks.last().lineCount;
}

qsizetype PageLines::blockOf(qsizetype line) const
{
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), line,
                                        [](qsizetype l, const Block &b) { return l < b.firstLine; });
    return (after - m_blocks.begin()) - 1;
}

QByteArrayView PageLines::textLine(qsizetype number) const
{
    const qsizetype start = number == 0 ? 0 : m_textEnds.at(number - 1);
    return QByteArrayView(m_text).sliced(start, m_textEnds.at(number) - start);
}

void PageLines::appendLine(QByteArray &out, const Block &block, qsizetype offset) const
{
    if (block.table < 0) {
        out.append(textLine(block.firstText + offset));
        return;
    }
    AppendRowLine(out, m_tables.at(block.table).row(offset / FileRow::lineCount),
                  int(offset % FileRow::lineCount));
}

QByteArray PageLines::at(qsizetype index) const
{
    const Block &block = m_blocks.at(blockOf(index));
    QByteArray line;
    appendLine(line, block, index - block.firstLine);
    return line;
}

bool PageLines::writeFile(const std::function<bool(QByteArrayView piece)> &write,
                          const RowGate *gate) const
{
    QByteArray piece;
    piece.reserve(pieceSize + 64 * 1024);
    WidestLine widest;
    const auto endLine = [&](qsizetype line, qsizetype start) {
        widest.take(line, piece.size() - start);
        piece.append('\r');
        piece.append('\n');
        if (piece.size() < pieceSize)
            return true;
        const bool written = write(piece);
        piece.resize(0);
        return written;
    };
    // Out with what is made, while a row's size comes in; not in pieces so
    // small that each costs more than it carries.
    const auto writeBeforeWaiting = [&] {
        if (piece.size() < smallestPieceToWait)
            return true;
        const bool written = write(piece);
        piece.resize(0);
        return written;
    };
    // Names lie all over the heap: waiting for each in turn took most of
    // the time of writing a row.
    const auto prefetchAfter = [this](const Block &block, qsizetype row) {
        const QList<QByteArray> &names = m_tables.at(block.table).names;
        if (row + prefetchDistance < names.size())
            __builtin_prefetch(names.at(row + prefetchDistance).constData());
    };
    // Rows `first` to `end` of the table of `block`, each once its size is
    // there, to `out`.
    const auto makeRows = [&](const Block &block, qsizetype first, qsizetype end, QByteArray &out,
                              WidestLine &outWidest) {
        for (qsizetype row = first; row < end; ++row) {
            if (gate)
                gate->waitForRow(row);
            prefetchAfter(block, row);
            for (qsizetype offset = row * FileRow::lineCount;
                 offset < (row + 1) * FileRow::lineCount; ++offset) {
                const qsizetype start = out.size();
                appendLine(out, block, offset);
                outWidest.take(block.firstLine + offset, out.size() - start);
                out.append("\r\n", 2);
            }
        }
    };

    for (const Block &block : m_blocks) {
        const qsizetype rows = block.table >= 0 ? block.lineCount / FileRow::lineCount : 0;
        if (rows >= 2 * rowsPerRun) {
            RunsAhead ahead((rows + rowsPerRun - 1) / rowsPerRun,
                            [&](qsizetype run, QByteArray &out, WidestLine &runWidest) {
                                makeRows(block, run * rowsPerRun, qMin(rows, (run + 1) * rowsPerRun),
                                         out, runWidest);
                            });
            if (ahead.started()) {
                for (qsizetype first = 0; first < rows; first += rowsPerRun) {
                    if (!ahead.nextMade() && !writeBeforeWaiting())
                        return false;
                    const RunsAhead::Run &run = ahead.next();
                    widest.take(run.widest.line, run.widest.length);
                    bool written = false;
                    if (piece.isEmpty()) {
                        written = write(run.bytes);
                    } else {
                        piece.append(run.bytes);
                        written = write(piece);
                        piece.resize(0);
                    }
                    ahead.done();
                    if (!written)
                        return false;
                }
                continue;
            }
        }
        for (qsizetype offset = 0; offset < block.lineCount; ++offset) {
            if (block.table >= 0 && offset % FileRow::lineCount == 0) {
                const qsizetype row = offset / FileRow::lineCount;
                // A row settled may be one whose size never comes: asked
                // all the same, it throws why.
                if (gate) {
                    if (!gate->rowSettled(row) && !writeBeforeWaiting())
                        return false;
                    gate->waitForRow(row);
                }
                prefetchAfter(block, row);
            }
            const qsizetype start = piece.size();
            appendLine(piece, block, offset);
            if (!endLine(block.firstLine + offset, start))
                return false;
        }
    }
    if (!piece.isEmpty() && !write(piece))
        return false;
    m_widestLine = widest.line;
    return true;
}

QByteArray PageLines::fileBytes() const
{
    QByteArray bytes;
    writeFile([&bytes](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

qsizetype PageLines::widestLine() const
{
    if (m_widestLine < 0)
        writeFile([](QByteArrayView) { return true; });
    return m_widestLine;
}

bool operator==(const PageLines &a, const PageLines &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Compares lines, not bytes: one line holding a CR LF differs from two lines that give the
        // same file.
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}
