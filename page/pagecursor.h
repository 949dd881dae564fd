#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <charconv>

// Writes into a page's buffer from its end, byte by byte, without the
// checks of QByteArray's own appending, which cost more than the writing
// in a page of 100,000 rows. Room for `room` bytes is made first, which must
// be enough; what was not written is dropped again when the cursor goes.
class PageCursor
{
public:
    PageCursor(QByteArray &page, qsizetype room)
        : m_page(page)
    {
        const qsizetype start = m_page.size();
        m_page.resize(start + room);
        m_out = m_page.data() + start;
    }
    ~PageCursor() { m_page.truncate(m_out - m_page.constData()); }
    PageCursor(const PageCursor &) = delete;
    PageCursor &operator=(const PageCursor &) = delete;

    void put(char c) { *m_out++ = c; }
    void put(QByteArrayView text) { m_out = std::copy(text.begin(), text.end(), m_out); }
    void putDecimal(quint64 number) { m_out = std::to_chars(m_out, m_out + 20, number).ptr; }

private:
    QByteArray &m_page;
    char *m_out;
};
