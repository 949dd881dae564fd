#include "announcer.h"

#include <QWidget>

Announcer::Announcer(QWidget *window)
    : QObject(window)
{
    setObjectName(QStringLiteral("announcer"));
}

QWidget *Announcer::window() const
{
    return static_cast<QWidget *>(parent());
}

void Announcer::announce(const QString &message)
{
    m_message = message;
    // A screen reader that keeps what it was told of an object (Orca from
    // version 45 on does) learns the new name first; otherwise it would
    // speak the first message again and again.
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    // Shown anew each time, so that a screen reader speaks it even where
    // the same message comes twice.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

AnnouncementAccessible::AnnouncementAccessible(Announcer *announcer)
    : QAccessibleObject(announcer)
{
}

QAccessibleInterface *AnnouncementAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(announcer()->window());
}

QString AnnouncementAccessible::text(QAccessible::Text t) const
{
    return t == QAccessible::Name ? announcer()->message() : QString();
}
