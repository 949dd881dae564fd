#include "stepwaiter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QWidget>
#include <QWindow>

#include <limits>

using namespace std::chrono_literals;

namespace {

// Longer than this and a step shows its dialog.
constexpr auto quietTime = 500ms;
// The longest the window goes without taking its events.
constexpr auto slice = 10ms;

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

StepWaiter::StepWaiter(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

StepWaiter::~StepWaiter() = default;

void StepWaiter::cancel(bool closing)
{
    m_cancelAsked = true;
    m_closing = m_closing || closing;
}

// The window takes no input while it waits; the dialog does.
bool StepWaiter::eventFilter(QObject *watched, QEvent *event)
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
    for (QObject *object = watched; object; object = object->parent()) {
        if (auto *widget = qobject_cast<QWidget *>(object))
            return widget->window() == m_window;
        if (auto *window = qobject_cast<QWindow *>(object))
            return window == m_window->windowHandle();
    }
    return false;
}

void StepWaiter::showDialog()
{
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
    // Escape, which goes to the dialog's shortcut while it is active and
    // rejects it otherwise, cancels either way.
    connect(m_dialog.get(), &QProgressDialog::canceled, this, [this] { cancel(false); });
    connect(m_dialog.get(), &QDialog::rejected, this, [this] { cancel(false); });
    m_dialog->show();
    // The busy cursor would hide that "Abbrechen" can be pressed.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
}

void StepWaiter::waitFor(const std::function<bool(std::chrono::milliseconds)> &finished,
                         const std::function<bool()> &cancelStep, const StateOf &state)
{
    // Not a modal dialog: a window blocked by one cannot be closed.
    qApp->installEventFilter(this);
    m_waiting = true;
    const auto done = qScopeGuard([this] {
        qApp->removeEventFilter(this);
        if (m_dialog)
            QGuiApplication::restoreOverrideCursor();
        m_dialog.reset();
        m_waiting = m_cancelAsked = m_cancelRefused = m_closing = false;
    });
    waitUntilEnded(finished, cancelStep, state);
}

void StepWaiter::waitUntilEnded(const std::function<bool(std::chrono::milliseconds)> &finished,
                                const std::function<bool()> &cancelStep, const StateOf &state)
{
    // A quick step finishes before any event is taken.
    if (finished(slice))
        return;
    QElapsedTimer clock;
    clock.start();
    while (!finished(slice)) {
        if (m_cancelAsked && !m_cancelRefused) {
            if (cancelStep())
                return;
            m_cancelRefused = true;
            if (m_dialog)
                m_dialog->setCancelButton(nullptr);
        }
        if (m_closing) {
            // Closed past the point of no return: the step runs to its end
            // out of sight.
            m_window->hide();
            if (m_dialog)
                m_dialog->hide();
        } else {
            if (!m_dialog && std::chrono::milliseconds(clock.elapsed()) >= quietTime) {
                showDialog();
                if (m_cancelRefused)
                    m_dialog->setCancelButton(nullptr);
            }
            if (m_dialog) {
                // A refused cancel by Escape hid it; it stays until the end.
                if (!m_dialog->isVisible())
                    m_dialog->show();
                ShowState(*m_dialog, state(m_cancelRefused));
            }
        }
        // Until the dialog shows, the user's input waits in the queue and
        // reaches the window after the step, as if the step had been quick.
        QCoreApplication::processEvents(m_dialog ? QEventLoop::AllEvents
                                                 : QEventLoop::ExcludeUserInputEvents);
    }
}
