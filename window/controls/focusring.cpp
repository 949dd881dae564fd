#include "focusring.h"

#include <QEvent>
#include <QPainter>
#include <QTabBar>

FocusRing::FocusRing(QWidget *window)
    : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    window->installEventFilter(this); // a resize may move the ringed control
    hide();
}

void FocusRing::follow(QWidget *focus)
{
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = focus && focus->window() == parentWidget() ? focus : nullptr;
    if (m_target)
        m_target->installEventFilter(this);
    hide(); // shown again above everything, around the new control
    place();
}

void FocusRing::place()
{
    if (!m_target || !m_target->isVisible()) {
        hide();
        return;
    }
    // On the tab bar, the tab that is shown.
    QRect ringed = m_target->rect();
    if (const auto *tabBar = qobject_cast<QTabBar *>(m_target.data()))
        ringed = tabBar->tabRect(tabBar->currentIndex());
    // Only a change moves or shows the ring: it repaints what lies under it,
    // the ringed control included, which would call for it again.
    ringed.translate(m_target->mapTo(parentWidget(), QPoint(0, 0)));
    if (ringed != geometry())
        setGeometry(ringed);
    if (isHidden()) {
        raise();
        show();
    }
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Paint: // a tab bar repaints when another tab is shown
        if (watched == m_target || watched == parentWidget())
            place();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
