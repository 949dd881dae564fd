#include "stepprogress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>

#include <limits>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Longer than this and a step shows its dialog.
constexpr auto quietTime = 500ms;
// The longest the window goes without taking its events.
constexpr auto slice = 10ms;

std::unique_ptr<QProgressDialog> ShowStepDialog(QWidget *window, bool &cancelled)
{
    // A step at start-up may outlast half a second before the window was
    // first shown: the dialog has the window behind it all the same.
    if (!window->isVisible())
        window->show();
    auto dialog = std::make_unique<QProgressDialog>(window);
    dialog->setObjectName(QStringLiteral("stepDialog"));
    dialog->setWindowTitle(window->windowTitle());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setCancelButtonText(QStringLiteral("Abbrechen"));
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setMinimumDuration(0);
    dialog->setMinimumWidth(dialog->fontMetrics().averageCharWidth() * 50);
    // Escape, which goes to the dialog's shortcut while it is active and
    // rejects it otherwise, cancels either way.
    QObject::connect(dialog.get(), &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
    QObject::connect(dialog.get(), &QDialog::rejected, [&cancelled] { cancelled = true; });
    dialog->show();
    return dialog;
}

void ShowState(QProgressDialog &dialog, const StepState &state)
{
    if (dialog.labelText() != state.text)
        dialog.setLabelText(state.text);
    const int total = int(qMin<qsizetype>(state.total, std::numeric_limits<int>::max()));
    if (dialog.maximum() != total)
        dialog.setRange(0, total); // 0 to 0: busy, with no end in sight
    if (total > 0 && dialog.value() != int(state.done))
        dialog.setValue(int(state.done));
}

} // namespace

bool WaitForStep(QWidget *window, const std::function<bool(std::chrono::milliseconds)> &finished,
                 const std::function<StepState()> &state)
{
    // A quick step finishes before any event is taken.
    if (finished(slice))
        return true;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> dialog;
    bool cancelled = false;
    while (!finished(slice)) {
        if (!dialog && std::chrono::milliseconds(clock.elapsed()) >= quietTime) {
            dialog = ShowStepDialog(window, cancelled);
            // The busy cursor would hide that "Abbrechen" can be pressed.
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        }
        if (dialog)
            ShowState(*dialog, state());
        // Until the dialog shows, the user's input waits in the queue and
        // reaches the window after the step, as if the step had been quick.
        QCoreApplication::processEvents(dialog ? QEventLoop::AllEvents
                                               : QEventLoop::ExcludeUserInputEvents);
        if (cancelled)
            break;
    }
    if (dialog)
        QGuiApplication::restoreOverrideCursor();
    // A step that finished as the user cancelled counts as finished.
    return !cancelled || finished(0ms);
}
