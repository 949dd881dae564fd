#include "publish.h"

#include "pagefile.h"

#include <filesystem>

namespace {
constexpr char pageFileName[] = "index.html";
}

void PublishIndexPage(const QString &headline, const QString &subline,
                      const QList<QByteArray> &names, PageLines &codeLines,
                      const PageOpener &openPage)
{
    codeLines.clear();
    BuildIndexPage(headline, subline, names, codeLines);
    SavePageLines(codeLines, pageFileName);
    openPage(IndexPageUrl());
}

QUrl IndexPageUrl()
{
    const std::filesystem::path page = std::filesystem::current_path() / pageFileName;
    const QByteArray path = QByteArray::fromStdString(page.native());
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}
