#include "pageopener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

constexpr qint64 failureCountsMs = 10'000;

// A descriptor that becomes readable once the process has ended; -1 where
// the kernel gives none.
int ProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

void OpenPage(const QUrl &page, QObject *receiver, std::function<void(int error, int exitStatus)> notOpened)
{
    const QByteArray opener("xdg-open"); // found on the PATH, as a desktop finds it
    const QByteArray address = page.toEncoded();
    char *const arguments[] = {const_cast<char *>(opener.constData()), const_cast<char *>(address.constData()),
                               nullptr};
    pid_t pid = 0;
    // posix_spawnp() says whether the program could be run at all.
    if (const int error = ::posix_spawnp(&pid, opener.constData(), nullptr, nullptr, arguments, environ)) {
        notOpened(error, 0);
        return;
    }
    const int ended = ProcessDescriptor(pid);
    if (ended < 0) {
        // No way to hear of its end from the event loop: it is only
        // collected, so that no dead process stays behind.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return;
    }
    // Owned by the application, so that the process is collected whatever
    // becomes of the receiver.
    auto *notifier = new QSocketNotifier(ended, QSocketNotifier::Read, QCoreApplication::instance());
    QElapsedTimer started;
    started.start();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, ended, pid, started, receiver = QPointer<QObject>(receiver),
                      notOpened = std::move(notOpened)] {
                         notifier->setEnabled(false);
                         int status = 0;
                         const bool collected = ::waitpid(pid, &status, 0) == pid;
                         ::close(ended);
                         notifier->deleteLater();
                         if (!collected || !receiver || started.elapsed() > failureCountsMs)
                             return;
                         if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
                             notOpened(0, WEXITSTATUS(status));
                         else if (WIFSIGNALED(status))
                             notOpened(0, 128 + WTERMSIG(status));
                     });
}
