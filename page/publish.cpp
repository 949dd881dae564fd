#include "publish.h"

#include "pagefile.h"

#include <filesystem>

namespace {
constexpr char pageFileName[] = "index.html";
}

bool PublishIndexPage(const QString &headline, const QString &subline,
                      const QList<QByteArray> &names, PageLines &codeLines,
                      const PageOpener &openPage, std::stop_token stop,
                      std::atomic<qsizetype> *sizesLookedUp)
{
    codeLines.clear();
    QList<quint64> sizes = FileSizesOf(names, stop, sizesLookedUp);
    if (stop.stop_requested())
        return false;
    BuildIndexPage(headline, subline, names, std::move(sizes), codeLines);
    if (!SavePageLines(codeLines, pageFileName, stop))
        return false;
    openPage(IndexPageUrl());
    return true;
}

QUrl IndexPageUrl()
{
    const std::filesystem::path page = std::filesystem::current_path() / pageFileName;
    const QByteArray path = QByteArray::fromStdString(page.native());
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}
