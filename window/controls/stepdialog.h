#pragma once

#include "stepfollowing.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QEvent;
class QProgressDialog;
class QWidget;

// Follows the window's steps to their end, one at a time, while the window
// goes on in its own event loop: it repaints throughout but takes no input
// while a step runs, so its handlers still run one at a time; only its
// closing goes through (see cancel()). Input given before the dialog shows
// reaches the window once the step has ended, as if the step had been
// quick. A step still running after half a second gets a dialog that shows
// its state and "Abbrechen" (Escape and closing the dialog cancel too). A
// cancel that comes after the step's point of no return is refused: the
// dialog says so and stays until the step ends; closing the dialog then
// closes the window.
class StepDialog : public QObject, public StepFollowing
{
public:
    explicit StepDialog(QWidget *window);
    ~StepDialog() override;

    // Whether a step is followed now.
    bool following() const { return m_step.has_value(); }
    // Whether keys or what an input method composes wait for `widget`,
    // held while the step ran: for the step's receiver, at its end.
    bool holdsKeysFor(const QWidget *widget) const;

    // As "Abbrechen", from the window while a step is followed. `closing`:
    // the window is being closed, and hides at once where the step cannot
    // be cancelled any more; no dialog shows then.
    void cancel(bool closing);

protected:
    void followStep(Followed step, StateOf state, QObject *receiver,
                    std::function<void()> ended) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDialog();
    void showState();
    // The step ended, or was cancelled: its receiver hears of it.
    void end(bool cancelled);

    QWidget *m_window;
    QTimer m_quietTime; // until the dialog shows
    QTimer m_stateShown; // while it shows
    // While a step is followed:
    std::optional<StepUnderWay> m_step;
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_cancelRefused = false;
    bool m_closing = false;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_heldInput;
};
