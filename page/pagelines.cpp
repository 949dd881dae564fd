#include "pagelines.h"

#include <algorithm>

void PageLines::append(std::initializer_list<QByteArrayView> parts)
{
    qsizetype length = 2; // the CR LF
    for (const QByteArrayView part : parts)
        length += part.size();

    // One copy per part: appending part by part through QByteArray costs
    // several times as much, which shows with 100,000 files.
    const qsizetype start = m_bytes.size();
    if (m_bytes.capacity() < start + length)
        m_bytes.reserve(std::max(2 * m_bytes.capacity(), start + length));
    m_bytes.resize(start + length);
    char *out = m_bytes.data() + start;
    for (const QByteArrayView part : parts)
        out = std::copy(part.begin(), part.end(), out);
    out[0] = '\r';
    out[1] = '\n';
    m_ends.append(m_bytes.size());
}

void PageLines::reserve(qsizetype lines, qsizetype bytes)
{
    m_ends.reserve(lines);
    m_bytes.reserve(bytes);
}

void PageLines::clear()
{
    // Keeps the memory: the next page is most likely about as large, and
    // fresh memory for a large page costs more than filling it.
    m_bytes.resize(0);
    m_ends.resize(0);
}

QByteArrayView PageLines::at(qsizetype index) const
{
    const qsizetype start = index == 0 ? 0 : m_ends.at(index - 1);
    return QByteArrayView(m_bytes).sliced(start, m_ends.at(index) - 2 - start);
}
