#include "accessibilitysession.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char insideMarker[] = "--inside-accessibility-session";

// Waits, up to 5 s each, for the processes that still have `runtime` as
// their runtime folder: what the session's bus started (the accessibility
// bus and its launcher) ends a moment after the bus, and would put its
// folder back into a runtime folder already removed.
void WaitForProcessesIn(const QString &runtime)
{
    const QByteArray marker = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtime);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(marker))
            continue;
        const int ended = int(::syscall(SYS_pidfd_open, pid, 0));
        if (ended < 0)
            continue;
        ::kill(pid, SIGTERM);
        pollfd done{ended, POLLIN, 0};
        ::poll(&done, 1, 5000);
        ::close(ended);
    }
}

} // namespace

bool InsideAccessibilitySession(int &argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], insideMarker) != 0)
        return false;
    // Closes the gap the marker leaves: {program, marker, "-v"} with argc 3 becomes {program,
    // "-v", nullptr} with argc 2.
    for (int i = 1; i < argc - 1; ++i)
        argv[i] = argv[i + 1];
    argv[--argc] = nullptr;
    return true;
}

int RunInsideAccessibilitySession(int argc, char **argv, const QStringList &programs)
{
    QStringList missing;
    for (const QString &program : QStringList{"dbus-run-session", "dbus-send", "Xvfb"} + programs) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing << program;
    }
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "%s missing (the test command installs them)%s\n",
                     qPrintable(missing.join(", ")), UnderCi() ? "" : ": skipped");
        return CannotRunExitCode();
    }
    QStringList arguments{QString::fromLocal8Bit(argv[0]), QLatin1String(insideMarker)};
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // A runtime folder of the session's own: the accessibility bus that the
    // session starts puts its socket there, where without one it takes
    // ~/.cache/at-spi/bus, the same for every session of the user, and a
    // test run beside this one would take this one's bus away.
    const QTemporaryDir runtime;
    if (!runtime.isValid())
        return 1;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess session;
    EndWithThisProgram(session);
    session.setProcessEnvironment(environment);
    session.setProcessChannelMode(QProcess::ForwardedChannels);
    session.start(QStringLiteral("dbus-run-session"), QStringList{"--"} + arguments);
    const bool ended = session.waitForFinished(-1) && session.exitStatus() == QProcess::NormalExit;
    WaitForProcessesIn(runtime.path());
    return ended ? session.exitCode() : 1;
}

void EndWithThisProgram(QProcess &process)
{
    // Runs in the child between fork and exec, so it must be set before start(); the kernel keeps
    // the setting across the exec.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

VirtualDisplay::VirtualDisplay(const QString &screen)
{
    EndWithThisProgram(m_server);
    // Xvfb picks a free display and writes its number to standard output.
    m_server.start(QStringLiteral("Xvfb"),
                   {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
    if (!m_server.waitForStarted() || !m_server.waitForReadyRead(20'000))
        return;
    const QByteArray number = m_server.readLine().trimmed();
    if (!number.isEmpty())
        m_name = QLatin1Char(':') + QString::fromLatin1(number);
}

VirtualDisplay::~VirtualDisplay()
{
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished();
    }
}

bool UseAccessibilityBus(const VirtualDisplay &display)
{
    if (!display.isUp())
        return false;
    qputenv("DISPLAY", display.name().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // As when a screen reader runs: Qt's bridge sends its events at once.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QProcess ask;
    // The address in the reply is not used: the call itself makes the session bus start the
    // service, and --print-reply makes dbus-send wait, so exit code 0 means it answered.
    ask.start(QStringLiteral("dbus-send"), {"--session", "--print-reply", "--dest=org.a11y.Bus",
                                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"});
    return ask.waitForFinished(30'000) && ask.exitStatus() == QProcess::NormalExit
            && ask.exitCode() == 0;
}
