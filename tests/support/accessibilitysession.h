#pragma once

// A screen reader meets a program on a desktop session: an X display, a
// D-Bus session bus and the accessibility bus started on it. Qt's bridge
// to that bus only sends accessibility events while it runs, so a test of
// what is said runs itself again inside a session of its own
// (dbus-run-session ends the bus, and what it started, with the test) and
// starts its own Xvfb there.

#include "cannotrunhere.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

// True in the run inside the session; takes the marker out of argv.
bool InsideAccessibilitySession(int &argc, char **argv);

// Runs `program` (argv[0]) again inside a session of its own and returns
// its exit code. Where `programs` or the session's own are missing, it says
// which and returns CannotRunExitCode(): "skipped", under CI a failure.
int RunInsideAccessibilitySession(int argc, char **argv, const QStringList &programs = {});

// The main() of a test run inside a session of its own: outside, where
// `mayStart` allows, it starts the session; inside, it runs `Test`. A
// `mayStart` that refuses says why; the run counts as CannotRunExitCode().
template <typename Test>
int RunTestInsideAccessibilitySession(int argc, char **argv, const QStringList &programs,
                                      const std::function<bool()> &mayStart = {})
{
    if (InsideAccessibilitySession(argc, argv)) {
        QCoreApplication application(argc, argv);
        Test test;
        return QTest::qExec(&test, argc, argv);
    }
    QCoreApplication application(argc, argv);
    if (mayStart && !mayStart())
        return CannotRunExitCode();
    return RunInsideAccessibilitySession(argc, argv, programs);
}

// Makes `process` end with this program, however this program ends (its
// test killed on a timeout too).
void EndWithThisProgram(QProcess &process);

// An Xvfb on a display of its own choosing, stopped when this ends: a
// number picked by a test could be another test's server, or left locked
// by one killed before.
class VirtualDisplay
{
public:
    explicit VirtualDisplay(const QString &screen = QStringLiteral("1280x1024x24"));
    ~VirtualDisplay();

    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    bool isUp() const { return !m_name.isEmpty(); }
    QString name() const { return m_name; } // ":N"

private:
    QProcess m_server;
    QString m_name;
};

// Starts the accessibility bus, which starts on demand, and makes this
// program's Qt use it (on X11, through DISPLAY) before QApplication is made.
bool UseAccessibilityBus(const VirtualDisplay &display);
