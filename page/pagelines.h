#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <initializer_list>

// The page as the ordered list of its lines, each line exactly the bytes the
// file holds. A line may itself contain CR LF (a subline of several lines)
// and is still one line.
//
// The lines are kept back to back in one buffer, each followed by CR LF, as
// the file holds them: the page is written in one piece, and a directory of
// 100,000 files costs one buffer rather than 400,000 strings.
class PageLines
{
public:
    // Appends one line made of the parts, joined.
    void append(std::initializer_list<QByteArrayView> parts);
    // Appends one line that `write` puts straight into the page's buffer,
    // where it may only append.
    template<typename Write>
    void appendWritten(Write write)
    {
        write(m_bytes);
        m_bytes.append("\r\n");
        m_ends.append(m_bytes.size());
    }
    PageLines &operator<<(QByteArrayView line)
    {
        append({line});
        return *this;
    }

    void reserve(qsizetype lines, qsizetype bytes);
    // Removes every line but keeps the memory for the next page.
    void clear();

    qsizetype size() const { return m_ends.size(); }
    // The line without the CR LF that ends it.
    QByteArrayView at(qsizetype index) const;

    // Every line followed by CR LF: the page file's content.
    const QByteArray &fileBytes() const { return m_bytes; }

    friend bool operator==(const PageLines &, const PageLines &) = default;

private:
    QByteArray m_bytes;
    QList<qsizetype> m_ends; // where each line's CR LF ends
};
