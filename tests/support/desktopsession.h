#pragma once

// A desktop as a person has one, for tests in which other programs meet the
// window as they do there - a launcher starts it, a file manager's drag
// ends on it: an X display of its own (Xvfb) managed by openbox, a home,
// runtime, configuration and data folders of its own in a scratch folder,
// and an xdg-open first on PATH that records what it was to open instead of
// opening a browser. The test program runs inside a session bus of its own
// (RunInsideAccessibilitySession), so that what these programs tell the
// bus reaches no one else's desktop.

#include "accessibilitysession.h"
#include "scratchdirectory.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

class DesktopSession
{
public:
    // Starts the display and openbox and waits until openbox manages it.
    DesktopSession();
    ~DesktopSession();

    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    // Empty where the session is up; otherwise what is missing.
    QByteArray trouble() const { return m_trouble; }
    // A name inside the scratch folder, as bytes.
    QByteArray path(const QByteArray &relative) const { return m_scratch->path() + '/' + relative; }
    // What the programs of this desktop get: its display, its folders, the
    // fake xdg-open first on PATH, a UTF-8 locale.
    QProcessEnvironment environment() const { return m_environment; }

    // What a program started writes on its standard output.
    enum class Output { Logged, Read };
    // Starts `command` (its bytes passed as they are, names that are not
    // UTF-8 too) with `environment`, what it writes going to a log
    // `logName` in the scratch folder (but for standard output to be read).
    bool start(QProcess &process, const QList<QByteArray> &command, const QString &logName,
               const QProcessEnvironment &environment, Output output = Output::Logged) const;
    bool start(QProcess &process, const QList<QByteArray> &command, const QString &logName) const
    {
        return start(process, command, logName, m_environment);
    }
    // Runs `command` to its end: its standard output, or nothing where it
    // failed (and says why).
    std::optional<QByteArray> run(const QList<QByteArray> &command, const QString &logName,
                                  const QProcessEnvironment &environment) const;
    // Runs xdotool on this display: its standard output, or nothing where
    // it failed or did not end within `timeoutMs`.
    std::optional<QByteArray> xdotool(const QStringList &arguments, int timeoutMs = 30'000) const;
    // The one window whose title matches `titlePattern` once it is mapped,
    // waiting for it; empty where none came within `timeoutMs`.
    QByteArray waitForWindow(const QString &titlePattern, int timeoutMs = 60'000) const;
    // Waits until no window's title matches `titlePattern`.
    bool waitUntilNoWindow(const QString &titlePattern, int timeoutMs = 30'000) const;
    // Makes `window` the active one and waits until it has the keyboard.
    bool activate(const QByteArray &window) const;
    // What the fake xdg-open was given, one call a line.
    QByteArray opened() const { return BytesOrNone(path("opened")); }

private:
    std::unique_ptr<ScratchDirectory> m_scratch;
    std::unique_ptr<VirtualDisplay> m_display;
    QProcess m_windowManager;
    QProcessEnvironment m_environment;
    QByteArray m_trouble;
};

// Where process `pid` works and what it runs, as /proc tells: empty where
// it is gone.
QByteArray WorkingDirectoryOf(pid_t pid);
QByteArray ExecutableOf(pid_t pid);
// Its command line, one entry per argument.
QList<QByteArray> CommandLineOf(pid_t pid);
// The value of `name` in its environment; nothing where it is not set.
std::optional<QByteArray> EnvironmentOf(pid_t pid, const QByteArray &name);
// Ends `pid`, a child of this program or one that came to it as the
// subreaper of its orphans, and waits until it is gone.
void EndProcess(pid_t pid);
