#include "pagereading.h"

#include "failure.h"
#include "filerow.h"
#include "indexpage.h"
#include "pageencoding.h"
#include "pagelock.h"
#include "textlimit.h"

#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView crLf = "\r\n";
constexpr qsizetype longestEncodedText = 10 * longestPageText;
constexpr QByteArrayView headlineStart = R"(    <p><font size="6" face="Arial, Helvetica, sans-serif">)";
constexpr QByteArrayView textEnd = "</font></p>\r\n    <p>&nbsp;</p>\r\n";
constexpr QByteArrayView sublineStart = "    <p><font face=\"Arial, Helvetica, sans-serif\">";
constexpr QByteArrayView tableStart = "\r\n\r\n    <div align=\"center\">\r\n    <table border=\"0\">\r\n";
constexpr QByteArrayView rowStart = "        <tr";
constexpr QByteArrayView linkStart = "            <td><a href=\"";
constexpr QByteArrayView sizeStart = R"(            <td><div align="right">()";

// Reads the page from front to back; every step that does not find what
// it expects leaves it failed, and the rest is not read.
class PageReader
{
public:
    explicit PageReader(QByteArrayView page) : m_rest(page) {}

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_rest.isEmpty(); }
    bool startsWith(QByteArrayView bytes) const { return !m_failed && m_rest.startsWith(bytes); }

    void skip(QByteArrayView bytes)
    {
        if (!startsWith(bytes))
            m_failed = true;
        else
            m_rest = m_rest.sliced(bytes.size());
    }
    // Everything up to the next `end`, which is skipped too.
    QByteArrayView upTo(QByteArrayView end)
    {
        const qsizetype at = m_failed ? -1 : m_rest.indexOf(end);
        if (at < 0) {
            m_failed = true;
            return {};
        }
        const QByteArrayView taken = m_rest.first(at);
        m_rest = m_rest.sliced(at + end.size());
        return taken;
    }
    // Everything up to the last `end`, which is skipped too.
    QByteArrayView upToLast(QByteArrayView end)
    {
        const qsizetype at = m_failed ? -1 : m_rest.lastIndexOf(end);
        if (at < 0) {
            m_failed = true;
            return {};
        }
        const QByteArrayView taken = m_rest.first(at);
        m_rest = m_rest.sliced(at);
        return taken;
    }
    void skipLine() { upTo(crLf); }

private:
    QByteArrayView m_rest;
    bool m_failed = false;
};

// The character a reference as the page's writing writes one stands for:
// "&#" at `at`, decimal digits with no leading zero, ";". None for any
// other form, which only a person types and the page holds as it is.
std::optional<char32_t> ReferenceAt(QByteArrayView bytes, qsizetype at, qsizetype &end)
{
    if (at + 3 >= bytes.size() || bytes[at] != '&' || bytes[at + 1] != '#' || bytes[at + 2] == '0')
        return std::nullopt;
    quint64 code = 0;
    qsizetype digit = at + 2;
    for (; digit < bytes.size() && digit - at <= 9 && bytes[digit] >= '0' && bytes[digit] <= '9'; ++digit)
        code = code * 10 + quint64(bytes[digit] - '0');
    if (digit == at + 2 || digit >= bytes.size() || bytes[digit] != ';' || code > 0x10FFFF)
        return std::nullopt;
    end = digit;
    return char32_t(code);
}

// Page text back into characters, as `form` wrote them for the text of
// `field`: a reference from U+0080 on (in the Latin-1 form, from U+0100 on,
// bytes being ISO-8859-1) stands for its character, where the text may
// hold that character; any other, which the writing never makes, was
// typed as it is. Where the text held such a reference itself, the page
// built again shows the same bytes.
QString DecodePageText(QByteArrayView bytes, PageForm form, PageTextField field)
{
    const char32_t firstReferenced = form == PageForm::Ascii ? 0x80 : 0x100;
    QString text;
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        qsizetype end = at;
        const std::optional<char32_t> code = bytes[at] == '&' ? ReferenceAt(bytes, at, end) : std::nullopt;
        if (code && *code >= firstReferenced && !QChar::isSurrogate(*code)) {
            // Not through a decoder: it would take U+FEFF for a byte-order
            // mark and drop it.
            const QChar units[2] = {QChar(QChar::highSurrogate(*code)), QChar(QChar::lowSurrogate(*code))};
            const QString character = QChar::requiresSurrogates(*code) ? QString(units, 2)
                                                                        : QString(QChar(char16_t(*code)));
            if (!RefusalOf(character, field)) {
                text += character;
                at = end;
                continue;
            }
        }
        text += QChar(uchar(bytes[at]));
    }
    return text;
}

// Whether the page's file holds exactly `bytes`: compared piece by piece
// as it is made, given up at the first that differs.
bool SameBytes(const PageLines &page, QByteArrayView bytes)
{
    qsizetype at = 0;
    const bool same = page.writeFile([&](QByteArrayView piece) {
        if (piece.size() > bytes.size() - at || piece != bytes.sliced(at, piece.size()))
            return false;
        at += piece.size();
        return true;
    });
    return same && at == bytes.size();
}

QByteArray NameOfLinkTarget(QByteArrayView target)
{
    QByteArray name = target.toByteArray();
    name.replace("&amp;", "&");
    return QByteArray::fromPercentEncoding(name);
}

} // namespace

std::optional<PageContents> ReadBackIndexPage(QByteArrayView page)
{
    PageReader reader(page);
    for (int line = 0; line < 9; ++line) // the head, checked by the comparison below
        reader.skipLine();
    PageContents contents;
    reader.skip(headlineStart);
    const QByteArrayView headline = reader.upTo(textEnd);
    // The subline may hold anything, but the rows hold no line break of
    // their own: the last end of a text before the table is the subline's.
    QByteArrayView subline;
    if (reader.startsWith(sublineStart)) {
        reader.skip(sublineStart);
        subline = reader.upToLast(QByteArray(textEnd.toByteArray() + tableStart.toByteArray()));
        reader.skip(textEnd);
    }
    // No page of ours has a longer text: the texts take longestPageText
    // characters, each written in at most ten bytes ("&#1114111;"). One
    // put into a folder to be read back is not decoded and built again.
    if (headline.size() > longestEncodedText || subline.size() > longestEncodedText)
        return std::nullopt;
    // The rows' names, which both forms link alike.
    reader.skip(tableStart);
    while (reader.startsWith(rowStart)) {
        reader.skipLine();
        reader.skip(linkStart);
        contents.names << NameOfLinkTarget(reader.upTo("\""));
        reader.skipLine();
        reader.skip(sizeStart);
        bool ok = false;
        contents.kilobytes << QByteArrayView(reader.upTo(pageFontFace)).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        reader.skipLine();
        reader.skipLine();
    }
    if (reader.failed())
        return std::nullopt;

    QList<quint64> sizes;
    for (const quint64 kilobytes : std::as_const(contents.kilobytes)) {
        if (kilobytes > std::numeric_limits<quint64>::max() / 1024)
            return std::nullopt;
        sizes << kilobytes * 1024;
    }
    // A page of today is plain ASCII; one that is not so is taken in the
    // Latin-1 form, where it holds a byte beyond ASCII, as one written
    // before would.
    for (const PageForm form : {PageForm::Ascii, PageForm::Latin1}) {
        if (form == PageForm::Latin1
            && std::none_of(page.begin(), page.end(), [](char c) { return uchar(c) >= 0x80; }))
            break;
        contents.headline = DecodePageText(headline, form, PageTextField::Headline);
        // The subline is held with CR LF; its rule is of the line-feed form.
        contents.subline = DecodePageText(subline, form, PageTextField::Subline);
        PageLines again;
        BuildIndexPage(contents.headline, contents.subline, contents.names, sizes, again, form);
        if (SameBytes(again, page))
            return contents;
    }
    return std::nullopt;
}

namespace {

// A page of ours for a million files is some 200 MB; nothing larger is
// read into memory.
constexpr qint64 largestPage = qint64(1) << 30;

// The bytes every page of ours begins with: its head and the start of
// its headline.
QByteArray PageOpening()
{
    PageLines page;
    BuildIndexPage({}, {}, {}, {}, page);
    const QByteArray bytes = page.fileBytes();
    return bytes.first(bytes.indexOf(headlineStart) + headlineStart.size());
}

} // namespace

QByteArray ReadPageFile(int folder, const QByteArray &folderPath, std::stop_token stop,
                        PageStamp *stamp, const struct stat *lookedBefore)
{
    const auto fail = [&folderPath](int error) {
        return Failed(Failure::Kind::PageUnreadable, folderPath, error);
    };
    // Looked at before it is opened: opening a device may do something.
    struct stat looked {};
    if (lookedBefore)
        looked = *lookedBefore;
    else if (::fstatat(folder, "index.html", &looked, AT_SYMLINK_NOFOLLOW) != 0)
        throw fail(errno);
    if (!S_ISREG(looked.st_mode))
        throw fail(S_ISDIR(looked.st_mode) ? EISDIR : EINVAL);
    const int fd = ::openat(folder, "index.html", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw fail(errno);
    const auto closePage = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throw fail(errno);
    // Put there in the meantime.
    if (!S_ISREG(status.st_mode) || status.st_dev != looked.st_dev || status.st_ino != looked.st_ino)
        throw fail(EINVAL);
    if (stamp)
        *stamp = StampOf(status);
    // Not while another program rewrites it in place (see SavePageLines()),
    // holding its lock: the new page's start and the old one's end could
    // make a page of ours that nobody wrote. Held while it is read, so that
    // a rewrite that comes meanwhile waits, as for a second writer; where
    // the file system has no such lock, none rewrites in place there.
    switch (TakePageLock(fd, PageLockKind::Shared, stop)) {
    case LockTaken::HeldByOthers:
        throw Failed(Failure{Failure::Kind::PageLocked, "index.html"});
    case LockTaken::Stopped:
        return {};
    default:
        break;
    }
    if (status.st_size > largestPage)
        throw Failed(Failure::Kind::NotOurPage, folderPath);
    static const QByteArray opening = PageOpening();
    QByteArray page;
    char buffer[65536];
    for (;;) {
        if (stop.stop_requested())
            return {};
        const ssize_t read = ::read(fd, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            throw fail(errno);
        // Grown past what was looked at: it is no page of ours either.
        if (read == 0 || page.size() + read > largestPage)
            break;
        page.append(buffer, read);
        // One that does not begin as ours, a gigabyte of zeros put into a
        // shared folder say, is not read on.
        const qsizetype begun = std::min(page.size(), opening.size());
        if (QByteArrayView(page).first(begun) != QByteArrayView(opening).first(begun))
            throw Failed(Failure::Kind::NotOurPage, folderPath);
    }
    return page;
}

std::optional<PageContents> ReadBackPageOf(int folder, std::stop_token stop)
{
    try {
        const QByteArray page = ReadPageFile(folder, {}, stop);
        if (stop.stop_requested())
            return std::nullopt;
        return ReadBackIndexPage(page);
    } catch (const Failed &failed) {
        // A page held by another program may be ours all the same.
        if (failed.failure().kind == Failure::Kind::PageLocked)
            throw;
        return std::nullopt;
    }
}
