#include "publish.h"

#include "filesize.h"
#include "heldfolder.h"
#include "linebreaks.h"
#include "pagefile.h"
#include "wording.h"

QUrl PublishIndexPage(const QString &headline, const QString &subline,
                      const QList<QByteArray> &names, const PageFolder &folder,
                      PageLines &codeLines, StepControl &control,
                      std::atomic<qsizetype> *sizesLookedUp, std::optional<PageIdentity> madeFrom)
{
    codeLines.clear();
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
    , m_task([=, lines = m_lines, sizesLookedUp = m_sizesLookedUp,
              why = WhyGoCannotStart(request)](StepControl &control) {
        if (why)
            throw Failed(*why);
        return PublishIndexPage(request.headline, WithCrLf(request.subline), request.names,
                                PageFolderOf(request.folder), *lines, control, sizesLookedUp.get(),
                                request.madeFrom);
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
