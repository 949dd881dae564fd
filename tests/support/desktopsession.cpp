/*
 * Builds a private X desktop in a scratch folder and drives it from the test process. The
 * constructor goes step by step, folders, display, environment, window manager, and stops at the
 * first step that fails, leaving its reason in `m_trouble`. Programs go through start(), which
 * run() wraps to wait for them and read their output, while window queries call xdotool directly
 * and read its exit status as the answer. The functions at the end look at processes by pid
 * through /proc, or end them.
 */
#include "desktopsession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// `bytes` as a printf format that gives them back: the shell passes on the
// bytes of a name that QProcess, which speaks UTF-8, would change. A dash
// is escaped too, as printf would take a leading one for an option.
QString PrintfEscaped(const QByteArray &bytes)
{
    // A space becomes `\040`. The three digits are fixed because printf reads up to three: a space
    // before a 7 gives `\0407`, which cannot be misread.
    QString escaped;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xC3 would be negative; as unsigned it gives
        // `\303`.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '/' || byte == '.' || byte == '_')
            escaped += QLatin1Char(c);
        else
            escaped += QStringLiteral("\\%1").arg(byte, 3, 8, QLatin1Char('0'));
    }
    return escaped;
}

void WriteExecutable(const QByteArray &path, const QByteArray &content)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", path.constData());
    file.setPermissions(file.permissions() | QFile::ExeOwner);
}

QByteArray ProcFile(pid_t pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// readlink() ends its result with no NUL, so the length it returns sets the size of the array.
QByteArray ProcLink(pid_t pid, const char *name)
{
    const QByteArray link = "/proc/" + QByteArray::number(pid) + '/' + name;
    char target[4096];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

} // namespace

DesktopSession::DesktopSession()
    : m_scratch(std::make_unique<ScratchDirectory>())
{
    // These must exist before the environment below names them and before the first log is opened.
    for (const char *folder : {"home", "runtime", "config", "data", "cache", "bin"})
        MakeDirectory(path(folder));
    ::chmod(path("runtime").constData(), 0700);
    // A page "opened" goes into a file, never into a real browser.
    WriteExecutable(path("bin/xdg-open"),
                    "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/../opened\"\n");

    m_display = std::make_unique<VirtualDisplay>();
    if (!m_display->isUp()) {
        m_trouble = "Xvfb does not start";
        return;
    }
    m_environment = QProcessEnvironment::systemEnvironment();
    // Left in place, LC_ALL would outrank the LANG set below, and WAYLAND_DISPLAY could draw a
    // program to another display than this one.
    for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "LANGUAGE", "LC_ALL", "LC_MESSAGES",
                             "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP", "DESKTOP_STARTUP_ID",
                             "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"})
        m_environment.remove(QLatin1String(name));
    m_environment.insert("DISPLAY", m_display->name());
    m_environment.insert("HOME", QFile::decodeName(path("home")));
    m_environment.insert("XDG_RUNTIME_DIR", QFile::decodeName(path("runtime")));
    m_environment.insert("XDG_CONFIG_HOME", QFile::decodeName(path("config")));
    m_environment.insert("XDG_DATA_HOME", QFile::decodeName(path("data")));
    m_environment.insert("XDG_CACHE_HOME", QFile::decodeName(path("cache")));
    m_environment.insert("PATH", QFile::decodeName(path("bin")) + ':' + m_environment.value("PATH"));
    m_environment.insert("LANG", "C.UTF-8");

    // Openbox has taken the display once it runs what it starts with; a
    // window mapped before would go unmanaged and never be activated.
    const QByteArray ready = path("openbox-ready");
    // start() uses `m_environment` here, so DISPLAY and PATH have to be set by now.
    if (!start(m_windowManager, {"openbox", "--sm-disable", "--startup", "touch " + ready}, "openbox.out")) {
        m_trouble = "openbox does not start";
        return;
    }
    // The wait also ends when openbox exits, so that a failed start does not cost the full minute;
    // the state is therefore checked once more afterwards.
    if (!QTest::qWaitFor(
                [&] {
                    return QFile::exists(QFile::decodeName(ready))
                            || m_windowManager.state() == QProcess::NotRunning;
                },
                60'000)
        || m_windowManager.state() == QProcess::NotRunning)
        m_trouble = "openbox does not take the display: " + BytesOrNone(path("openbox.out"));
}

DesktopSession::~DesktopSession()
{
    // openbox goes before the display it is connected to, and the scratch folder with its log and
    // home goes last.
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        if (!m_windowManager.waitForFinished(5000)) {
            m_windowManager.kill();
            m_windowManager.waitForFinished();
        }
    }
    m_display.reset();
    m_scratch.reset();
}

bool DesktopSession::start(QProcess &process, const QList<QByteArray> &command, const QString &logName,
                           const QProcessEnvironment &environment, Output output) const
{
    // The shell takes the list for its loop once, then each round appends one decoded argument and
    // drops the first: (A B), (B a), (a b), so the order is kept. `sh` fills $0. With exec the
    // program takes over the shell's pid, so the pid of `process` is its own.
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("for a do set -- \"$@\" \"$(printf \"$a\")\"; shift; done; exec \"$@\""),
                          QStringLiteral("sh")};
    for (const QByteArray &argument : command)
        arguments << PrintfEscaped(argument);
    const QString log = QFile::decodeName(path(logName.toUtf8()));
    process.setProcessEnvironment(environment);
    // Both streams append, so neither overwrites the other or what an earlier program logged under
    // the same name. With Output::Read standard output stays a pipe.
    if (output == Output::Logged)
        process.setStandardOutputFile(log, QIODevice::Append);
    process.setStandardErrorFile(log, QIODevice::Append);
    EndWithThisProgram(process);
    process.start(QStringLiteral("/bin/sh"), arguments);
    // True once the shell runs; a command it cannot find shows only later, as exit code 127.
    return process.waitForStarted();
}

std::optional<QByteArray> DesktopSession::run(const QList<QByteArray> &command, const QString &logName,
                                              const QProcessEnvironment &environment) const
{
    QProcess process;
    if (!start(process, command, logName, environment, Output::Read))
        return std::nullopt;
    // A command still running after two minutes is killed when `process` is destroyed on return.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s failed: %s", command.join(' ').constData(),
                 BytesOrNone(path(logName.toUtf8())).constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

std::optional<QByteArray> DesktopSession::xdotool(const QStringList &arguments, int timeoutMs) const
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(m_environment);
    EndWithThisProgram(xdotool);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    // False too where xdotool could not be started.
    if (!xdotool.waitForFinished(timeoutMs)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return std::nullopt;
    }
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0)
        return std::nullopt;
    return xdotool.readAllStandardOutput();
}

QByteArray DesktopSession::waitForWindow(const QString &titlePattern, int timeoutMs) const
{
    const std::optional<QByteArray> found =
            xdotool({"search", "--sync", "--onlyvisible", "--name", titlePattern}, timeoutMs);
    if (!found)
        return {};
    // One window id a line: "123\n" gives "123", while "123\n456\n" is ambiguous and gives an
    // empty result.
    const QList<QByteArray> windows = found->trimmed().split('\n');
    return windows.size() == 1 ? windows.first() : QByteArray();
}

// Searches without --onlyvisible, so a window that is merely hidden still counts as there.
bool DesktopSession::waitUntilNoWindow(const QString &titlePattern, int timeoutMs) const
{
    // xdotool's search fails where it finds none.
    return QTest::qWaitFor([&] { return !xdotool({"search", "--name", titlePattern}); }, timeoutMs);
}

bool DesktopSession::activate(const QByteArray &window) const
{
    if (!xdotool({"windowactivate", "--sync", QString::fromLatin1(window)}))
        return false;
    // The window manager gives the keyboard to the client window.
    return QTest::qWaitFor(
            [&] {
                // Compared as text, so `window` must be written as xdotool prints it, which is how
                // waitForWindow() returns it.
                const std::optional<QByteArray> focus = xdotool({"getwindowfocus", "-f"});
                return focus && focus->trimmed() == window;
            },
            30'000);
}

QByteArray WorkingDirectoryOf(pid_t pid)
{
    return ProcLink(pid, "cwd");
}

// For a script this is its interpreter. Linux appends " (deleted)" where the file has been removed
// since.
QByteArray ExecutableOf(pid_t pid)
{
    return ProcLink(pid, "exe");
}

QList<QByteArray> CommandLineOf(pid_t pid)
{
    QByteArray line = ProcFile(pid, "cmdline");
    // Each argument ends with a NUL: "ls\0-l\0" would split into three entries. Just one is cut,
    // so an empty last argument survives. A process that is gone gives one empty entry, not an
    // empty list.
    if (line.endsWith('\0'))
        line.chop(1);
    return line.split('\0');
}

std::optional<QByteArray> EnvironmentOf(pid_t pid, const QByteArray &name)
{
    // The environment as the program was started with it; changes it made later may not show. The
    // '=' keeps HOME from matching HOMEPAGE, and a variable set to nothing gives an empty value,
    // not nullopt.
    for (const QByteArray &entry : ProcFile(pid, "environ").split('\0')) {
        if (entry.startsWith(name + '='))
            return entry.mid(name.size() + 1);
    }
    return std::nullopt;
}

void EndProcess(pid_t pid)
{
    // kill() takes 0 for the caller's own process group and negative numbers for other groups or
    // every process.
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0)
        return;
    // Reaped here, so that it is gone, not a zombie, when this returns.
    QElapsedTimer waited;
    waited.start();
    // 0 means still running; the pid once reaped, or -1 where there is no such child, ends the
    // loop.
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (waited.elapsed() > 10'000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        // Unlike a plain sleep, this keeps the test's own event loop running.
        QTest::qWait(50);
    }
}
