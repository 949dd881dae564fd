#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// The signals by which a person or the system asks the program to end:
// Ctrl+C (SIGINT), SIGTERM (a service manager's stop, timeout(1), a
// shutdown), SIGHUP (a terminal closed, a logout) and SIGQUIT. Handled,
// they end nothing by themselves: each reaches the event loop as
// arrived(), through a pipe, since a handler may do no more than write to
// one, and whoever listens ends the program as its own way out does: a
// step under way is cancelled up to its point of no return and past it
// runs to its end, so that a page is never left half written.
//
// One at a time in a program; while it lives, the four are handled.
class EndingSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndingSignals(QObject *parent = nullptr);
    // The four are ignored from then on: the program's outcome is decided,
    // and a signal must not end it as if it had stopped it.
    ~EndingSignals() override;

    // The first signal that came, 0 while none did.
    int first() const { return m_first; }

    // Ends the process by `signal`, as if it had not been handled, so that
    // a shell sees 128 plus its number and a service manager a stop by it.
    [[noreturn]] static void EndBy(int signal);

signals:
    void arrived(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    int m_first = 0;
};
