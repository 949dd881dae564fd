#include "publish.h"

#include "filesize.h"
#include "heldfolder.h"
#include "linebreaks.h"
#include "pagefile.h"
#include "wording.h"

#include <fcntl.h>
#include <sys/stat.h>

QUrl PublishIndexPage(const QString &headline, const QString &subline,
                      const QList<QByteArray> &names, const PageFolder &folder,
                      PageLines &codeLines, StepControl &control,
                      std::atomic<qsizetype> *sizesLookedUp, std::optional<PageStamp> madeFrom,
                      PagesOfAGo *pages)
{
    codeLines.clear();
    // Changed since the person saw it: written over, it would be lost
    // unseen. Asked before the page is made, so that nothing waits for it.
    if (pages && pages->seen) {
        pages->found = ReadPageOnDisk(folder.fd, control.stopToken(), &*pages->seen);
        ThrowIfCancelled(control);
        if (ChangeBetween(*pages->seen, pages->found))
            throw Failed(Failure::Kind::PageChangedSinceSeen, folder.path);
        // Nor changed while this Go makes the new one, on a slow share
        // that takes its time; a page that was never ours is replaced.
        if (!madeFrom && pages->found.kind == PageOnDisk::Kind::Ours)
            madeFrom = pages->found.stamp;
    }
    // The page is written while the sizes come in: on a share its bytes
    // go out meanwhile, instead of after the last size.
    quint64 *sizes = BuildIndexPageWithSizesToCome(headline, subline, names, codeLines);
    if (IsDeleted(folder.fd))
        throw Failed(Failure::Kind::FolderGone, folder.path);
    try {
        const SizeLookups lookups(folder.fd, names, sizes, folder.entries, control.stopToken(),
                                  sizesLookedUp);
        SavePageLines(codeLines, folder.fd, pageFileName, control, folder.hiddenNames, &lookups, madeFrom);
    } catch (const Failed &failed) {
        // A chosen file swapped for a link that is not followed: the sizes
        // know its name, the Go its folder.
        if (failed.failure().kind != Failure::Kind::LinkNotFollowed)
            throw;
        Failure notFollowed = failed.failure();
        notFollowed.path = folder.path;
        throw Failed(notFollowed);
    }
    // The page as it now stands, for the next Go to be held to.
    if (pages) {
        struct stat status {};
        if (::fstatat(folder.fd, pageFileName, &status, AT_SYMLINK_NOFOLLOW) == 0)
            pages->written = {PageOnDisk::Kind::Ours, StampOf(status), {headline, subline, names, {}}};
    }
    // Where the folder is now, checked to lead to the page just written:
    // the folder may have moved, or another one taken its old name.
    const std::optional<QByteArray> path = CurrentPathOf(folder.fd, folder.path);
    return path ? IndexPageUrl(*path) : QUrl();
}

bool IsPageLeftover(QByteArrayView name)
{
    return IsTemporaryPageName(name, pageFileName);
}

namespace {

// The failure of a Go that cannot start, if it cannot.
std::optional<Failure> WhyGoCannotStart(const GoRequest &request)
{
    if (std::optional<Failure> refused = CheckTexts(request))
        return refused;
    if (!request.folder.open)
        return Failure{Failure::Kind::PageNotCreated, pageFileName};
    return std::nullopt;
}

PageFolder PageFolderOf(const ShownFolder &folder)
{
    return {folder.open ? folder.open->fd() : -1, folder.path, folder.hiddenKept, folder.entries};
}

} // namespace

PublishStep::PublishStep(const GoRequest &request)
    : m_files(request.names.size())
    // The work holds the folder, in its copy of the request: see below.
    , m_task([=, lines = m_lines, sizesLookedUp = m_sizesLookedUp, pages = m_pages,
              why = WhyGoCannotStart(request)](StepControl &control) {
        if (why)
            throw Failed(*why);
        pages->seen = request.seen;
        return PublishIndexPage(request.headline, WithCrLf(request.subline), request.names,
                                PageFolderOf(request.folder), *lines, control, sizesLookedUp.get(),
                                request.madeFrom, pages.get());
    })
{
}

PublishStep::PublishStep(const QString &headline, const QString &subline,
                         const QList<QByteArray> &names, const PageFolder &folder,
                         std::shared_ptr<const void> holdOpen)
    : m_files(names.size())
    // The work holds the folder: its descriptor must stay open, and stay
    // this folder's, until the thread has left it.
    , m_task([=, lines = m_lines, sizesLookedUp = m_sizesLookedUp,
              holdOpen = std::move(holdOpen)](StepControl &control) {
        return PublishIndexPage(headline, subline, names, folder, *lines, control, sizesLookedUp.get());
    })
{
}

StepState PublishStep::state(bool cancelRefused) const
{
    return GoState(*m_sizesLookedUp, m_files, cancelRefused);
}

PageLines PublishStep::takeLines()
{
    return std::move(*m_lines);
}

StepState GoState(qsizetype sizesLookedUp, qsizetype files, bool cancelRefused)
{
    if (cancelRefused)
        return {PageBeingReplacedText()};
    if (sizesLookedUp < files)
        return {SizesLookedUpText(sizesLookedUp, files), sizesLookedUp, files};
    return {PageBeingWrittenText()};
}

QUrl IndexPageUrl(const QByteArray &folderPath)
{
    QByteArray path = folderPath;
    if (!path.endsWith('/'))
        path += '/';
    path += pageFileName;
    const QByteArray encoded = "file://" + path.toPercentEncoding("/");
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}
