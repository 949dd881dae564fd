#include "pagegivenback.h"

#include "gorequest.h"
#include "linebreaks.h"
#include "pagename.h"

#include <QHash>
#include <QSet>

#include <utility>

std::optional<PageGivenBack> GivenBack(const PageContents &page, const QList<QByteArray> &files,
                                       const QList<QByteArray> &linksNotFollowed)
{
    PageGivenBack back;
    back.headline = page.headline;
    back.subline = WithLf(page.subline);
    // A Go writes every line feed of the subline after a carriage return;
    // one on its own, put there by hand, would not come back as it stands.
    if (WithCrLf(back.subline) != page.subline || CheckTexts({back.headline, back.subline, {}, {}}))
        return std::nullopt;
    // Each file of the folder, and whether a row took it already: one
    // table for a million names, not a second one for the page's rows.
    QHash<QByteArray, bool> taken;
    taken.reserve(files.size());
    for (const QByteArray &file : files)
        taken.insert(file, false);
    const QSet<QByteArray> notFollowed(linksNotFollowed.cbegin(), linksNotFollowed.cend());
    QSet<QByteArray> saidGone; // few
    for (const QByteArray &name : page.names) {
        if (name == QByteArrayView(pageFileName))
            continue;
        if (const auto file = taken.find(name); file != taken.end()) {
            if (!std::exchange(*file, true))
                back.names << name;
        } else if (!saidGone.contains(name)) {
            saidGone.insert(name);
            (notFollowed.contains(name) ? back.notFollowed : back.gone) << name;
        }
    }
    return back;
}
