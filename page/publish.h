#pragma once

#include "indexpage.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <stop_token>

// Hands the written page to the desktop, which opens it in the user's
// browser. Not waited for; the outcome is not examined.
using PageOpener = std::function<void(const QUrl &page)>;

// The one productive action: builds the page into `codeLines` (emptied
// first), saves it as "index.html" in the working directory and opens it.
// Throws PageWriteError when the file cannot be written; `codeLines` then
// still hold the new page, the old file is untouched and nothing is opened.
//
// It may run on a thread of its own: the sizes are looked up concurrently
// (counted in `sizesLookedUp`, when given), and a request on `stop` before
// the page is put in place ends it, with false, nothing written or opened
// and `codeLines` not to be shown.
bool PublishIndexPage(const QString &headline, const QString &subline,
                      const QList<QByteArray> &names, PageLines &codeLines,
                      const PageOpener &openPage, std::stop_token stop = {},
                      std::atomic<qsizetype> *sizesLookedUp = nullptr);

// The file URL of "index.html" in the working directory, built from the
// directory's raw bytes so that no directory name is lost on the way.
QUrl IndexPageUrl();
