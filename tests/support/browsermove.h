#pragma once

// A move of the file browser run to its end, as the window's event loop
// runs it: the tests of the browser start a move and look at what it
// showed once it ended.

#include "failuretext.h"
#include "filebrowser.h"

#include <QSignalSpy>

#include <cstdlib>
#include <optional>
#include <utility>

// How the move ended; none where it did not start. A move that does not
// end within a minute ends the test.
template<typename... Parameters, typename... Arguments>
std::optional<FileBrowser::MoveEnd> Move(FileBrowser &browser, bool (FileBrowser::*move)(Parameters...),
                                         Arguments &&...arguments)
{
    QSignalSpy ended(&browser, &FileBrowser::moveEnded);
    if (!(browser.*move)(std::forward<Arguments>(arguments)...))
        return std::nullopt;
    if (!ended.wait(60000))
        qFatal("the browser's move did not end");
    return ended.first().first().value<FileBrowser::MoveEnd>();
}

// The sentence of the move's failure, or a null string.
inline QString FailureTextOf(const std::optional<FileBrowser::MoveEnd> &end)
{
    return end && end->failure ? FailureText(*end->failure) : QString();
}
