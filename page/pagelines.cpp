/*
 * Keeps a page as runs of lines, text joined in one buffer or table rows held as names and sizes,
 * and turns them into bytes only on demand. Appending adds to the last run or opens a new one.
 * Single lines are found by binary search over the runs, while writeFile() walks them in order and
 * notes the longest line on the way. That index stays cached until an append or clear() resets it
 * to -1.
 */
#include "pagelines.h"

#include <algorithm>

namespace {

constexpr qsizetype pieceSize = 1 << 20;
constexpr qsizetype smallestPieceToWait = 64 * 1024;
constexpr qsizetype prefetchDistance = 8; // rows ahead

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

void PageLines::appendRows(const QList<QByteArray> &names, QList<quint64> sizes, bool firstTinted)
{
    Q_ASSERT(names.size() == sizes.size());
    // Without names the block has no lines and shares its firstLine with the next block; blockOf()
    // then picks the later one.
    m_blocks.append({size(), FileRow::lineCount * names.size(), 0, m_tables.size()});
    m_tables.append({names, std::move(sizes), firstTinted});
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
    // A piece is handed on only after the line that fills it, so it may run past pieceSize; the
    // spare room usually avoids a reallocation.
    piece.reserve(pieceSize + 64 * 1024);
    qsizetype widest = 0;
    qsizetype widestLength = -1;
    const auto endLine = [&](qsizetype line, qsizetype start) {
        // Measured before the CR LF goes on; of equally long lines the first wins.
        if (piece.size() - start > widestLength) {
            widestLength = piece.size() - start;
            widest = line;
        }
        piece.append('\r');
        piece.append('\n');
        if (piece.size() < pieceSize)
            return true;
        const bool written = write(piece);
        piece.resize(0);
        return written;
    };

    for (const Block &block : m_blocks) {
        for (qsizetype offset = 0; offset < block.lineCount; ++offset) {
            // Names lie all over the heap: waiting for each in turn took
            // most of the time of writing a row.
            if (block.table >= 0 && offset % FileRow::lineCount == 0) {
                // Counted within its own table, and so is the number the gate gets.
                const qsizetype row = offset / FileRow::lineCount;
                if (gate && !gate->rowSettled(row)) {
                    // Out with what is made, while this row's size comes in;
                    // not in pieces so small that each costs more than it
                    // carries.
                    if (piece.size() >= smallestPieceToWait) {
                        if (!write(piece))
                            return false;
                        piece.resize(0);
                    }
                    gate->waitForRow(row);
                }
                const QList<QByteArray> &names = m_tables.at(block.table).names;
                const qsizetype ahead = offset / FileRow::lineCount + prefetchDistance;
                // Row 0 fetches the name of row 8; the last eight rows fetch nothing.
                if (ahead < names.size())
                    __builtin_prefetch(names.at(ahead).constData());
            }
            const qsizetype start = piece.size();
            appendLine(piece, block, offset);
            if (!endLine(block.firstLine + offset, start))
                return false;
        }
    }
    if (!piece.isEmpty() && !write(piece))
        return false;
    // Reached only after a full pass: a failed write or a throwing gate leaves the old value.
    m_widestLine = widest;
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
