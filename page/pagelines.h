#pragma once

#include "filerow.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <initializer_list>

// Waits, where a page is written while its rows' sizes are still being
// looked up, until the size of a row is there; throws where it never will
// be (the lookups were stopped or failed).
class RowGate
{
public:
    // Whether the size of `row` is there, or will never be: waitForRow()
    // would return, or throw, at once.
    virtual bool rowSettled(qsizetype row) const = 0;
    virtual void waitForRow(qsizetype row) const = 0;

protected:
    ~RowGate() = default;
};

// The page as the ordered list of its lines, each line exactly the bytes the
// file holds. A line may itself contain CR LF (a subline of several lines)
// and is still one line.
//
// The table's rows keep only the files' names (shared with the caller's
// list) and sizes; their lines are written out when they are asked for or
// the file is written. A page of a million files so costs 8 bytes a row
// rather than its 300, and writing it needs a piece of memory, not one the
// size of the page.
class PageLines
{
public:
    // Appends one line made of the parts, joined.
    void append(std::initializer_list<QByteArrayView> parts);
    PageLines &operator<<(QByteArrayView line)
    {
        append({line});
        return *this;
    }
    // Appends a row of four lines for each file: the first row tinted or
    // not as `firstTinted` says, the others alternating; the names' texts
    // in `form`.
    void appendRows(const QList<QByteArray> &names, QList<quint64> sizes, bool firstTinted,
                    PageForm form = PageForm::Ascii);
    // The same with the sizes still to come: they are to be written into
    // the returned array, one per name, in order (0 until then), each
    // before its row is read - by writeFile() with a RowGate that says so.
    quint64 *appendRowsToCome(const QList<QByteArray> &names, bool firstTinted);

    // Removes every line but keeps the memory for the next page.
    void clear();

    qsizetype size() const;
    // The line without the CR LF that ends it.
    QByteArray at(qsizetype index) const;
    // The index of the longest line, 0 for an empty page.
    qsizetype widestLine() const;

    // Hands the page file's content - every line followed by CR LF - to
    // `write` in pieces of up to about a megabyte, in order, on the calling
    // thread; a long table's lines are made ahead on threads of their own
    // (the gate is asked there too). Stops and returns false as soon as
    // `write` does. With a `gate`, each row waits for its size there, and
    // what has been made so far is handed on before the wait; what the
    // gate throws is thrown here.
    bool writeFile(const std::function<bool(QByteArrayView piece)> &write,
                   const RowGate *gate = nullptr) const;
    // For tests and benchmarks: the page file's content at once, and
    // whether two pages have the same lines.
    QByteArray fileBytes() const;
    friend bool operator==(const PageLines &a, const PageLines &b);

private:
    // A run of lines: lines of their own, or the rows of one table.
    struct Block
    {
        qsizetype firstLine;
        qsizetype lineCount;
        qsizetype firstText; // the first line's number among the lines of their own
        qsizetype table = -1;
    };
    struct Table
    {
        QList<QByteArray> names;
        QList<quint64> sizes;
        bool firstTinted;
        PageForm form;

        FileRow row(qsizetype index) const
        {
            return {names.at(index), sizes.at(index), firstTinted == (index % 2 == 0), form};
        }
    };

    qsizetype blockOf(qsizetype line) const;
    // Appends line `offset` of the block to `out`.
    void appendLine(QByteArray &out, const Block &block, qsizetype offset) const;
    QByteArrayView textLine(qsizetype number) const;

    QByteArray m_text; // the lines of their own, back to back, without line ends
    QList<qsizetype> m_textEnds; // where each of them ends in m_text
    QList<Table> m_tables;
    QList<Block> m_blocks;
    mutable qsizetype m_widestLine = -1; // known once the file was written
};
