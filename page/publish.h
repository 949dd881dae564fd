#pragma once

#include "gorequest.h"
#include "indexpage.h"
#include "pagename.h"
#include "stepcontrol.h"
#include "stepstate.h"
#include "steptask.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

// The folder a page goes into: open as `fd`, held by the caller for as
// long as the step runs; its path as the user sees it, which the page's
// address keeps where it still leads there; and the hidden names its
// reading kept (IsPageLeftover()).
struct PageFolder
{
    int fd = -1;
    QByteArray path;
    QList<QByteArray> hiddenNames;
    // How many entries it had when it was read; 0 where unknown.
    qsizetype entries = 0;
};

// Whether a hidden name may be a temporary page file that a killed Go
// left: the reading of a folder keeps these for the next Go there.
bool IsPageLeftover(QByteArrayView name);

// The one productive action: builds the page into `codeLines` (emptied
// first), with every file's size as it is in `folder`, saves it as
// "index.html" there and returns the page's address, for the browser: the
// folder's path as it is now, checked to lead to it, or an empty address
// where no path does any more (moved out of reach, covered by a mount,
// deleted once the page was written). Throws Failed when the file
// cannot be written, a deleted folder included; `codeLines` then still
// hold the new page and the old file is untouched.
//
// It runs on a step's thread: the sizes are looked up concurrently
// (counted in `sizesLookedUp`, when given) while the page is written (see
// SizeLookups); it returns, or throws, once every lookup has ended, so
// that `codeLines` are then the caller's. Cancelled before its point of no
// return (see SavePageLines()), it throws StepCancelled, nothing written,
// and `codeLines` are not to be shown.
// `madeFrom`: see GoRequest. `pages`, where given: see PagesOfAGo.
struct PagesOfAGo;
QUrl PublishIndexPage(const QString &headline, const QString &subline,
                      const QList<QByteArray> &names, const PageFolder &folder,
                      PageLines &codeLines, StepControl &control,
                      std::atomic<qsizetype> *sizesLookedUp = nullptr,
                      std::optional<PageStamp> madeFrom = {}, PagesOfAGo *pages = nullptr);

// The page a Go is held to, and what it tells of the pages it met.
struct PagesOfAGo
{
    std::optional<PageOnDisk> seen; // see GoRequest
    PageOnDisk found; // the page there, where it was no longer `seen`
    PageOnDisk written; // the page as written, where it was
};

// What the dialog of a Go says: how many sizes are known, then that the
// page is written; once a cancel came too late, that it cannot be
// cancelled any more.
StepState GoState(qsizetype sizesLookedUp, qsizetype files, bool cancelRefused);

// A Go as a step: PublishIndexPage() on a thread of its own, started at
// once, in `folder`, which `holdOpen` keeps open until that thread ends,
// however long the caller waits. Once the step ended, done or failed, the
// lines it made are the caller's.
class PublishStep
{
public:
    // The Go asked for: it fails at once where a text breaks the rules (see
    // CheckTexts()) or no folder is held; the subline's line breaks become
    // CR LF.
    explicit PublishStep(const GoRequest &request);
    PublishStep(const QString &headline, const QString &subline, const QList<QByteArray> &names,
                const PageFolder &folder, std::shared_ptr<const void> holdOpen);

    StepTask<QUrl> &task() { return m_task; }
    // See GoState().
    StepState state(bool cancelRefused) const;
    // The lines made, once the step ended; none where it failed first.
    PageLines takeLines();
    // What it met, once the step ended: see PagesOfAGo.
    const PagesOfAGo &pages() const { return *m_pages; }

private:
    const std::shared_ptr<PageLines> m_lines = std::make_shared<PageLines>();
    const std::shared_ptr<PagesOfAGo> m_pages = std::make_shared<PagesOfAGo>();
    const std::shared_ptr<std::atomic<qsizetype>> m_sizesLookedUp =
            std::make_shared<std::atomic<qsizetype>>(0);
    const qsizetype m_files;
    StepTask<QUrl> m_task;
};

// The file URL of "index.html" in the directory at `folderPath`, built from
// the path's raw bytes so that no directory name is lost on the way.
QUrl IndexPageUrl(const QByteArray &folderPath);
