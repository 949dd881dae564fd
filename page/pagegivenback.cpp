#include "pagegivenback.h"

#include "gorequest.h"
#include "linebreaks.h"
#include "pagename.h"

#include <QSet>

std::optional<PageGivenBack> GivenBack(const PageContents &page, const QList<QByteArray> &files,
                                       const QList<QByteArray> &linksNotFollowed)
{
    PageGivenBack back;
    back.headline = page.headline;
    back.subline = WithLf(page.subline);
    if (CheckTexts({back.headline, back.subline, {}, {}}))
        return std::nullopt;
    const QSet<QByteArray> isFile(files.cbegin(), files.cend());
    const QSet<QByteArray> notFollowed(linksNotFollowed.cbegin(), linksNotFollowed.cend());
    QSet<QByteArray> seen;
    for (const QByteArray &name : page.names) {
        if (seen.contains(name) || name == QByteArrayView(pageFileName))
            continue;
        seen.insert(name);
        if (isFile.contains(name))
            back.names << name;
        else if (notFollowed.contains(name))
            back.notFollowed << name;
        else
            back.gone << name;
    }
    return back;
}
