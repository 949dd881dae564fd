#pragma once

// What made a step fail, as a value: what failed, the file or folder it
// concerns and the system's error number, where the system gave one. The
// layers below the window report failures so and name no words; the
// sentence a person reads is made from the value in one place,
// FailureText(), which the window's error box and the command line both
// show.

#include "textlimit.h"

#include <QByteArray>

#include <exception>
#include <utility>

struct Failure
{
    enum class Kind {
        // The step itself.
        NoThreadLeft, // earlier requests to the file system still wait for it
        ThreadRefused, // the system gives no thread for the step: `error`
        OutOfMemory,
        Unexpected, // a fault of the program's own
        // A folder.
        FolderUnreadable, // `path` cannot be opened or read: `error`
        FolderGone, // `path`, held open, was deleted, or no path leads to it any more
        // The page.
        TextRefused, // the text of `field` breaks the texts' rules: `refusal`
        PageNotCreated, // the page `path` cannot be created or put in place: `error`, where known
        PageNotWritten, // writing or syncing the page failed: `error`
        PageOnlyWritable, // the page `path` may be written but not read: its old bytes cannot be kept
        PageLocked, // another program held a lock on the page `path` for as long as it was waited for
        PageReplacedMeanwhile, // the page `path` was replaced by another file while it was rewritten in place
        PageReplacedSinceRead, // the page `path` a Go was made from was replaced by another file since: nothing written
        PageChangedSinceRead, // the page `path` a Go was made from was written since: nothing written
        PageKeptReplaced, // the page `path` was replaced again and again while it was to be rewritten: nothing written
        PageHasOtherLinks, // the page `path` has other names, which would get the new page too
        PageNotOpened, // the page was written into the folder `path`, to which no path leads now
        BrowserNotStarted, // the page `path` was written, but its opener could not start (`error`) or ended with `exitStatus`
        PageChangedSinceSeen, // the page of the folder `path` changed since the person saw it: nothing written
        // A page read back.
        NotAFileOf, // `name` is no file of the folder `path`
        LinkNotFollowed, // `name` in the folder `path` is a symbolic link that is not followed
        ThePageItself, // the page was asked to link itself
        PageUnreadable, // the page of the folder `path` cannot be read: `error`
        NotOurPage, // the page is not one that Pomadux writes
    };

    // What became of a page that was being overwritten in place.
    enum class InPlace {
        No, // it was not: a new file was to take its place, and the old one is as it was
        Unchanged, // nothing of it changed, or its old bytes were written back
        Incomplete, // not even its old bytes could be written back
        RestoredNotSynced, // its old bytes were written back, but syncing them failed
        NewNotSynced, // the new page stands whole, but syncing it failed; the old one could not come back
    };

    Kind kind = Kind::Unexpected;
    QByteArray path; // the folder or file, as the system names it
    QByteArray name; // a file in the folder `path`, where one is meant
    int error = 0; // errno; 0 where the system gave none
    int exitStatus = 0; // BrowserNotStarted: the opener's, where it ran
    PageTextField field = PageTextField::Headline;
    TextRefusal refusal = TextRefusal::TooLong;
    InPlace inPlace = InPlace::No;
    int restoreError = 0; // Incomplete: why the old bytes could not be written back
    QByteArray keptCopy; // Incomplete: where a copy of them lies; empty where none could be kept
    bool copyBeyondLimit = false; // Incomplete: no copy can be written, as it is larger than ulimit -f allows
    // The page failed as it was read back into the window, whose texts and
    // choice stay as they were.
    bool readingBack = false;

    static Failure TextRefusedIn(PageTextField field, TextRefusal why)
    {
        Failure refused{Kind::TextRefused};
        refused.field = field;
        refused.refusal = why;
        return refused;
    }
};

// A failure thrown inside a step's work, to leave it; the step hands it on
// as its outcome (see StepTask).
class Failed : public std::exception
{
public:
    explicit Failed(Failure failure) : m_failure(std::move(failure)) {}
    Failed(Failure::Kind kind, QByteArray path, int error = 0)
    {
        m_failure.kind = kind;
        m_failure.path = std::move(path);
        m_failure.error = error;
    }

    const Failure &failure() const { return m_failure; }
    const char *what() const noexcept override { return "step failed"; }

private:
    Failure m_failure;
};
