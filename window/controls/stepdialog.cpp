#include "stepdialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <limits>

using namespace std::chrono_literals;

namespace {

// Longer than this and a step shows its dialog.
constexpr auto quietTime = 500ms;
// How often the dialog shows how far the step is.
constexpr auto stateShownEvery = 50ms;

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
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

StepDialog::StepDialog(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    m_quietTime.setSingleShot(true);
    m_quietTime.setInterval(quietTime);
    connect(&m_quietTime, &QTimer::timeout, this, &StepDialog::showDialog);
    m_stateShown.setInterval(stateShownEvery);
    connect(&m_stateShown, &QTimer::timeout, this, &StepDialog::showState);
}

StepDialog::~StepDialog()
{
    if (m_step)
        qApp->removeEventFilter(this);
    if (m_dialog)
        QGuiApplication::restoreOverrideCursor();
}

void StepDialog::followStep(Followed step, StateOf state, QObject *receiver, std::function<void()> ended)
{
    Q_ASSERT(!m_step);
    m_step.emplace(std::move(step), std::move(state), receiver, std::move(ended), this,
                   [this] { end(false); });
    // Not a modal dialog: a window blocked by one cannot be closed.
    qApp->installEventFilter(this);
    m_quietTime.start();
}

void StepDialog::cancel(bool closing)
{
    if (!m_step)
        return;
    m_closing = m_closing || closing;
    if (!m_cancelRefused) {
        if (m_step->cancel()) {
            end(true);
            return;
        }
        m_cancelRefused = true;
        if (m_dialog)
            m_dialog->setCancelButton(nullptr);
    }
    if (m_closing) {
        // Closed past the point of no return: the step runs to its end out
        // of sight.
        m_window->hide();
        if (m_dialog)
            m_dialog->hide();
    }
}

void StepDialog::end(bool cancelled)
{
    StepUnderWay step = std::move(*m_step);
    m_step.reset();
    qApp->removeEventFilter(this);
    m_quietTime.stop();
    m_stateShown.stop();
    const bool dialogShown = m_dialog != nullptr;
    if (m_dialog) {
        QGuiApplication::restoreOverrideCursor();
        // A cancel may come from within the dialog's own close or reject,
        // which go on with it afterwards; and what it says after now is
        // no longer this step's.
        m_dialog->disconnect(this);
        m_dialog->hide();
        m_dialog.release()->deleteLater();
    }
    m_cancelRefused = m_closing = false;

    // Before the input held meanwhile.
    std::move(step).tell(cancelled);
    auto held = std::exchange(m_heldInput, {});
    if (dialogShown)
        return; // once the dialog showed, the window took no input
    for (auto &[receiver, event] : held) {
        if (receiver)
            QCoreApplication::postEvent(receiver, event.release());
    }
}

bool StepDialog::holdsKeysFor(const QWidget *widget) const
{
    for (const auto &[receiver, event] : m_heldInput) {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::InputMethod)
            continue;
        // Sent to the window, a key goes to the widget with the focus.
        const QObject *to = receiver == m_window->windowHandle() ? QApplication::focusWidget()
                                                                  : receiver.data();
        for (; to; to = to->parent()) {
            if (to == widget)
                return true;
        }
    }
    return false;
}

// The window takes no input while a step runs; the dialog does.
bool StepDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && m_cancelRefused && watched == m_dialog.get()
        && event->spontaneous()) {
        // The dialog's close button or Alt+F4 once "Abbrechen" is gone:
        // the person wants out, as by the window's own.
        event->ignore();
        m_window->close();
        return true;
    }
    if (!IsUserInput(event->type()))
        return false;
    bool toWindow = false;
    for (QObject *object = watched; object; object = object->parent()) {
        if (auto *widget = qobject_cast<QWidget *>(object)) {
            toWindow = widget->window() == m_window;
            break;
        }
        if (auto *window = qobject_cast<QWindow *>(object)) {
            toWindow = window == m_window->windowHandle();
            break;
        }
    }
    if (!toWindow)
        return false;
    // Until the dialog shows, keys, clicks, shortcuts and what an input
    // method composes wait for the step's end; a drag's data does not
    // outlast the drag.
    const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove
            || event->type() == QEvent::Drop;
    if (!m_dialog && !drag)
        m_heldInput.emplace_back(watched, event->clone());
    return true;
}

void StepDialog::showDialog()
{
    if (!m_step || m_closing)
        return;
    // A step at start-up may outlast half a second before the window was
    // first shown: the dialog has the window behind it all the same.
    if (!m_window->isVisible())
        m_window->show();
    m_dialog = std::make_unique<QProgressDialog>(m_window);
    m_dialog->setObjectName(QStringLiteral("stepDialog"));
    m_dialog->setWindowTitle(m_window->windowTitle());
    m_dialog->setCancelButtonText(QStringLiteral("Abbrechen"));
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    m_dialog->setMinimumDuration(0);
    m_dialog->setMinimumWidth(m_dialog->fontMetrics().averageCharWidth() * 50);
    if (m_cancelRefused)
        m_dialog->setCancelButton(nullptr);
    // Escape, which goes to the dialog's shortcut while it is active and
    // rejects it otherwise, cancels either way.
    connect(m_dialog.get(), &QProgressDialog::canceled, this, [this] { cancel(false); });
    connect(m_dialog.get(), &QDialog::rejected, this, [this] { cancel(false); });
    // Input held until now would reach a window that showed it was busy.
    m_heldInput.clear();
    showState();
    m_dialog->show();
    // The busy cursor would hide that "Abbrechen" can be pressed.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    m_stateShown.start();
}

void StepDialog::showState()
{
    if (!m_step || !m_dialog || m_closing)
        return;
    // A refused cancel by Escape hid it; it stays until the end.
    if (!m_dialog->isVisible())
        m_dialog->show();
    ShowState(*m_dialog, m_step->state(m_cancelRefused));
}
