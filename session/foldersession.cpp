#include "foldersession.h"

#include "chosenfiles.h"
#include "directorylistmodel.h"
#include "directorypath.h"
#include "filenamelistmodel.h"
#include "pagegivenback.h"
#include "stepfollowing.h"
#include "visibletext.h"
#include "wording.h"

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

FolderSession::FolderSession(FileBrowser::VolumeLister listVolumes,
                             DirectoryReading::HiddenNameFilter keepHidden, StepFollowing &steps,
                             const Texts &startTexts, QObject *parent)
    : QObject(parent)
    , m_browser(new FileBrowser(std::move(listVolumes), std::move(keepHidden), steps, this))
    , m_chosen(new FileNameListModel(this))
    , m_steps(steps)
    , m_texts(startTexts)
    , m_ownTexts(startTexts)
{
    connect(m_browser, &FileBrowser::directoryShown, this, &FolderSession::showDirectory);
    connect(m_browser, &FileBrowser::moveEnded, this, &FolderSession::moveEnded);
}

bool FolderSession::start(const QByteArray &home, const QByteArray &asked)
{
    if (asked.isEmpty())
        return m_browser->start(home);
    // A file to start with is chosen in its folder, as a file dropped.
    m_drop = Drop{asked, {LastPathPart(asked)}};
    return m_browser->startIn(asked, home);
}

bool FolderSession::enter(const QByteArray &path)
{
    return m_browser->enter(path);
}

bool FolderSession::enterParent()
{
    return m_browser->enterParent();
}

bool FolderSession::enterVolume(int index)
{
    return m_browser->enterVolume(index);
}

bool FolderSession::refresh()
{
    return m_browser->refresh();
}

bool FolderSession::refreshUnlessHanging()
{
    return m_browser->refreshUnlessHanging();
}

bool FolderSession::drop(const QList<QByteArray> &paths)
{
    if (paths.isEmpty())
        return false;
    Drop drop{paths.first(), {}};
    for (const QByteArray &path : paths) {
        if (ParentPath(path) == ParentPath(drop.path))
            drop.names << LastPathPart(path);
    }
    m_drop = drop;
    const QByteArray &shown = m_browser->directory();
    // Nothing to open: the files are chosen where they are, as they are now.
    if (drop.path == shown || ParentPath(drop.path) == shown)
        return m_browser->refresh() || (m_drop.reset(), false);
    return m_browser->enterOrAbove(drop.path) || (m_drop.reset(), false);
}

void FolderSession::typed(const Texts &texts)
{
    if (texts == m_texts)
        return;
    m_texts = texts;
    m_changedSinceSeen = true;
    if (!m_textsFromPage)
        m_ownTexts = texts;
}

void FolderSession::chooseRows(const QItemSelection &selection)
{
    const QList<QByteArray> &names = m_browser->files()->names();
    QList<bool> selected(names.size(), false);
    for (const QItemSelectionRange &range : selection) {
        for (int row = std::max(range.top(), 0); row <= range.bottom() && row < names.size(); ++row)
            selected[row] = true;
    }
    const QList<QByteArray> chosen = CollectChosenFiles(names, selected);
    m_chosenForThePerson = false;
    if (chosen == m_chosen->names())
        return;
    m_chosen->setNames(chosen);
    m_changedSinceSeen = true;
}

QItemSelection FolderSession::chosenRows() const
{
    const FileNameListModel *files = m_browser->files();
    const QList<QByteArray> &shown = files->names();
    const QSet<QByteArray> wanted(m_chosen->names().cbegin(), m_chosen->names().cend());
    // One range for each run of rows: a range for each of 100,000 rows
    // makes every click in the list take over half a second.
    QItemSelection selection;
    for (int row = 0; row < shown.size(); ++row) {
        if (!wanted.contains(shown.at(row)))
            continue;
        int last = row;
        while (last + 1 < shown.size() && wanted.contains(shown.at(last + 1)))
            ++last;
        selection.select(files->index(row), files->index(last));
        row = last;
    }
    return selection;
}

GoRequest FolderSession::goRequest() const
{
    return {m_texts.headline, m_texts.subline, m_chosen->names(), m_browser->shownFolder(), {}, m_seen};
}

void FolderSession::wrote(const PageOnDisk &written)
{
    m_seen = written;
    m_changedSinceSeen = false;
}

void FolderSession::writeOver(const PageOnDisk &found)
{
    m_seen = found;
}

bool FolderSession::takeBackFromDisk()
{
    if (m_browser->moving())
        return false;
    m_change = {};
    const QByteArray path = m_browser->directory();
    return lookAtPage(std::nullopt, [this, path](const StepOutcome<PageOnDisk> &outcome) {
        m_change.end = outcome.end;
        m_change.failure = outcome.failure;
        if (outcome.end == StepEnd::Done) {
            if (takeBackPage(*outcome.result)) {
                m_seen = *outcome.result;
                m_change.told << PageTakenBackAnnouncement(m_chosen->rowCount());
            } else {
                // Nothing taken, and the page seen stays: the next Go asks
                // again.
                m_change.failure = Failure{Failure::Kind::NotOurPage, path};
            }
        }
        settle();
    });
}

void FolderSession::showDirectory(FileBrowser::Shown how)
{
    m_showedAnother = m_showedAnother || how != FileBrowser::Shown::Again;
    // What a look at the lists tells: another folder, and how full it is.
    // The first one, at start-up, goes with the window's own announcement.
    if (how == FileBrowser::Shown::Another) {
        m_change.told << FolderOpenedAnnouncement(ShownName(LastPathPart(m_browser->directory())),
                                                  m_browser->files()->rowCount());
    }
    if (how != FileBrowser::Shown::Again) {
        // What was chosen in another folder would only give broken links
        // here, and its page is not this folder's.
        m_chosen->setNames({});
        m_chosenForThePerson = false;
        m_seen.reset();
        m_changedSinceSeen = false;
        m_change.selection = Selection::Cleared;
    } else {
        // The same folder, shown anew: what was chosen stays. Nothing is
        // selected in it but what a page's or a drop's choice selected,
        // which the person has not changed: one more file is one Ctrl+click.
        m_change.selection = m_chosenForThePerson ? Selection::Chosen : Selection::Cleared;
    }
    emit shown(how);
}

void FolderSession::moveEnded(const FileBrowser::MoveEnd &how)
{
    m_change.end = how.end;
    m_change.failure = how.failure;
    // A file dropped is no folder to open: its folder is shown instead.
    if (const std::optional<Failure> &failure = m_change.failure;
        failure && m_drop && failure->kind == Failure::Kind::FolderUnreadable && failure->error == ENOTDIR
        && failure->path == m_drop->path)
        m_change.failure.reset();
    const bool another = std::exchange(m_showedAnother, false);
    const bool cancelled = how.end == StepEnd::Cancelled;
    const bool looking = !cancelled && lookAtPage(m_seen, [this, another](const StepOutcome<PageOnDisk> &outcome) {
        if (outcome.end == StepEnd::Done) {
            pageLookedAt(*outcome.result, another);
        } else if (another) {
            showOwnTexts();
            m_seen = PageOnDisk{PageOnDisk::Kind::NotOurs, {}, {}}; // not read: not what the person has
        }
        // A page that may be ours could not be read: the person is told
        // that nothing was taken.
        if (!m_change.failure && outcome.failure) {
            m_change.failure = outcome.failure;
            m_change.failure->readingBack = true;
        }
        chooseDropped();
        settle();
    });
    if (looking)
        return;
    if (another && !cancelled)
        showOwnTexts();
    chooseDropped();
    settle();
}

// The folder's page, looked at as a step of its own (where its file still
// stands as in `known`, it is not read again), but not while an earlier
// look at it still waits for its share; `looked` has the outcome. Returns
// whether the step started.
bool FolderSession::lookAtPage(const std::optional<PageOnDisk> &known,
                               std::function<void(const StepOutcome<PageOnDisk> &)> looked)
{
    const ShownFolder shown = m_browser->shownFolder();
    m_unansweredPages.removeIf([](const auto &look) { return look.second.ended(); });
    const bool hanging = std::any_of(m_unansweredPages.cbegin(), m_unansweredPages.cend(),
                                     [&](const auto &look) { return look.first == shown.path; });
    if (!shown.open || hanging)
        return false;
    const auto task = std::make_shared<StepTask<PageOnDisk>>(
            [folder = shown.open, known](StepControl &control) {
                return ReadPageOnDisk(folder->fd(), control.stopToken(), known ? &*known : nullptr);
            });
    m_steps.follow(
            *task, [name = ShownName(shown.path)](bool) { return StepState{FolderBeingReadText(name)}; },
            this, [this, task, path = shown.path, looked = std::move(looked)] {
                const StepOutcome<PageOnDisk> outcome = task->outcome();
                if (outcome.end == StepEnd::Cancelled)
                    m_unansweredPages.append({path, task->watch()});
                looked(outcome);
            });
    return true;
}

void FolderSession::pageLookedAt(const PageOnDisk &now, bool another)
{
    if (another) {
        m_seen = now;
        m_changedSinceSeen = false;
        if (takeBackPage(now))
            m_change.told << PageTakenBackAnnouncement(m_chosen->rowCount());
        else if (another)
            showOwnTexts();
        return;
    }
    // Never read whole (locked, or hanging, when the folder was opened):
    // what the person has is not that page.
    const PageOnDisk seen = m_seen.value_or(PageOnDisk{PageOnDisk::Kind::NotOurs, {}, {}});
    if (!ChangeBetween(seen, now)) {
        m_seen = now; // as it stands now, so that it is not read again
        return;
    }
    // Changed on disk: the person's changes are kept, and the Go asks.
    if (m_changedSinceSeen)
        return;
    m_seen = now;
    if (takeBackPage(now))
        m_change.told << PageTakenBackAgainAnnouncement(m_chosen->rowCount());
}

// The page's texts and its files that are still there, chosen in its
// order: one more file and "Go!" update it. Returns whether it was ours,
// and taken.
bool FolderSession::takeBackPage(const PageOnDisk &page)
{
    if (page.kind != PageOnDisk::Kind::Ours)
        return false;
    const std::optional<PageGivenBack> back = GivenBack(page.contents, m_browser->files()->names());
    // The fields would refuse the texts, or change them.
    if (!back)
        return false;
    const Texts texts{back->headline, back->subline};
    if (texts != m_texts)
        m_change.texts = texts;
    m_texts = texts;
    m_textsFromPage = true;
    m_chosen->setNames(back->names); // in the page's order, not the list's
    m_chosenForThePerson = true;
    m_changedSinceSeen = false;
    m_change.selection = Selection::Chosen;
    return true;
}

// Another folder, with no page of ours: the texts of the last one's page
// stay with that folder.
void FolderSession::showOwnTexts()
{
    if (!m_textsFromPage)
        return;
    m_textsFromPage = false;
    if (m_ownTexts != m_texts)
        m_change.texts = m_ownTexts;
    m_texts = m_ownTexts;
}

// Files dropped from the folder now shown are chosen, beside those chosen.
void FolderSession::chooseDropped()
{
    const std::optional<Drop> drop = std::exchange(m_drop, std::nullopt);
    if (!drop || drop->names.isEmpty() || ParentPath(drop->path) != m_browser->directory())
        return;
    const QList<QByteArray> &names = m_browser->files()->names();
    QSet<QByteArray> wanted(m_chosen->names().cbegin(), m_chosen->names().cend());
    for (const QByteArray &name : drop->names)
        wanted.insert(name);
    QList<bool> selected(names.size(), false);
    for (qsizetype row = 0; row < names.size(); ++row)
        selected[row] = wanted.contains(names.at(row));
    const qsizetype before = m_chosen->rowCount();
    const QList<QByteArray> chosen = CollectChosenFiles(names, selected);
    if (chosen != m_chosen->names())
        m_changedSinceSeen = true;
    m_chosen->setNames(chosen);
    m_chosenForThePerson = true;
    m_change.selection = Selection::Chosen;
    if (m_chosen->rowCount() != before)
        m_change.told << ChosenAnnouncement(m_chosen->rowCount());
}

void FolderSession::settle()
{
    emit settled(std::exchange(m_change, {}));
}
