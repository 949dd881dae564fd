#include "publish.h"

#include "filesize.h"
#include "heldfolder.h"
#include "linebreaks.h"
#include "pagefile.h"
#include "visibletext.h"
#include "wording.h"

namespace {

constexpr char pageFileName[] = "index.html";

} // namespace

QUrl PublishIndexPage(const QString &headline, const QString &subline,
                      const QList<QByteArray> &names, const PageFolder &folder,
                      PageLines &codeLines, StepControl &control,
                      std::atomic<qsizetype> *sizesLookedUp)
{
    codeLines.clear();
    // The page is written while the sizes come in: on a share its bytes
    // go out meanwhile, instead of after the last size.
    quint64 *sizes = BuildIndexPageWithSizesToCome(headline, subline, names, codeLines);
    if (IsDeleted(folder.fd))
        throw PageWriteError(FolderGoneText(ShownName(folder.path)).toStdString());
    {
        const SizeLookups lookups(folder.fd, names, sizes, folder.entries, control.stopToken(),
                                  sizesLookedUp);
        SavePageLines(codeLines, folder.fd, pageFileName, control, folder.hiddenNames, &lookups);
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
std::optional<QString> WhyGoCannotStart(const GoRequest &request)
{
    if (const std::optional<RefusedText> refused = CheckTexts(request))
        return TextRefusedNotice(PageTextCaption(refused->field), refused->why);
    if (!request.folder.open)
        return QStringLiteral("Datei %1 kann nicht erstellt werden").arg(pageFileName);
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
            throw PageWriteError(why->toStdString());
        return PublishIndexPage(request.headline, WithCrLf(request.subline), request.names,
                                PageFolderOf(request.folder), *lines, control, sizesLookedUp.get());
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
        return {QStringLiteral("index.html wird gerade ersetzt – das lässt sich nicht mehr abbrechen.")};
    if (sizesLookedUp < files)
        return {SizesLookedUpText(sizesLookedUp, files), sizesLookedUp, files};
    return {QStringLiteral("index.html wird geschrieben …")};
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
