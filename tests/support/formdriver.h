#pragma once

// The main window made for a test: the desktop around it replaced by
// recorders, and the means to drive it as a person does, with clicks on its
// named controls. Each of them returns once the window has done what it
// started, a step it follows included, as a person waits for the window
// before the next click; after any other input, settle() does so.

#include "findcontrol.h"
#include "scratchdirectory.h"
#include "unit1.h"

#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class FormDriver
{
public:
    enum class Volumes {
        Listed,       // the volume chooser offers `volumes`
        OfTheMachine, // the machine's own, as the program finds them
    };

    // Creates the window, which starts in `home`, shows it and waits until
    // it is, with the folder read.
    explicit FormDriver(const QByteArray &home, Volumes volumes = Volumes::Listed);
    ~FormDriver();

    TForm1 &form() { return *m_form; }

    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return FindControl<T>(m_form.get(), name);
    }

    // Waits until the window follows no step any more.
    void settle();

    void click(const char *control);
    void clickRow(const char *list, int row, Qt::KeyboardModifiers modifiers = {});
    void doubleClickRow(const char *list, int row);
    // The rows of a list as it shows them.
    QStringList shown(const char *list) const;

    QList<QUrl> opened;           // pages handed to the browser
    QStringList errors;           // messages of the error box
    QList<QByteArray> volumes{"/"}; // what the volume chooser offers, if listed
    bool busyWhileOpening = false; // the busy cursor showed while the page was opened
    std::optional<std::pair<int, int>> openingFails; // the opener's errno and exit status, if it fails
    QStringList questions; // what Go asked about a page changed on disk
    ChangedPageAnswer answer = ChangedPageAnswer::WriteNothing; // and what the person answers
    std::function<void()> beforeAnswer; // runs while the question stands

private:
    std::unique_ptr<TForm1> m_form;
};

// How PressGoIn() ends: the page written and opened, or the error box with
// one of the two page messages (refused, for whatever reason, with the old
// page kept; or a full disk), or anything else.
enum PressedGo { PageWritten = 0, OtherOutcome = 1, PageRefused = 3, DiskFull = 4 };

// For a test that plays another user in a copy of itself: starts the
// window in `directory` (with its own QApplication), chooses every file and
// presses "Go!"; returns a PressedGo as the exit code.
int PressGoIn(int argc, char **argv, const QByteArray &directory);

// The main() of such a test: called as `program --press-go-in DIRECTORY`,
// the copy that presses "Go!" there; else the tests of `Test`, which may
// drive a window of their own too.
template<class Test>
int RunTestsOrPressGo(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--press-go-in") == 0)
        return PressGoIn(argc, argv, argv[2]);
    QApplication application(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// Types text as a keyboard would, whatever its letters: QTest::keyClicks()
// knows only the keys of a US keyboard.
void Type(QWidget *widget, const QString &text);

