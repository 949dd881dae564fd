#pragma once

#include "stepwaiting.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

// Waits for a step on another thread with the window kept alive: it
// repaints throughout but takes no input, so handlers still run one at a
// time; only its closing goes through (see cancel()). A step still running
// after half a second gets a dialog that shows its state and "Abbrechen"
// (Escape and closing the dialog cancel too). A cancel that comes after the
// step's point of no return is refused: the dialog says so and stays until
// the step ends; closing the dialog then closes the window.
class StepWaiter : public QObject, public StepWaiting
{
public:
    explicit StepWaiter(QWidget *window);
    ~StepWaiter() override;

    // Whether a step is waited for now.
    bool waiting() const { return m_waiting; }

    // As "Abbrechen", from the window while a step is waited for.
    // `closing`: the window is being closed, and hides at once where the
    // step cannot be cancelled any more; no dialog shows then.
    void cancel(bool closing);

protected:
    void waitFor(const std::function<bool(std::chrono::milliseconds)> &finished,
                 const std::function<bool()> &cancelStep, const StateOf &state) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void waitUntilEnded(const std::function<bool(std::chrono::milliseconds)> &finished,
                        const std::function<bool()> &cancelStep, const StateOf &state);
    void showDialog();

    QWidget *m_window;
    // While a step is waited for:
    bool m_waiting = false;
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_cancelAsked = false;
    bool m_cancelRefused = false;
    bool m_closing = false;
};
