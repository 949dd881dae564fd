#pragma once

#include <QAccessibleObject>
#include <QObject>
#include <QString>

class QWidget;

// What the window says aloud without moving the focus: that a folder was
// opened, how many files are chosen, that the page was written. A screen
// reader hears each message as a notification of the window; nothing shows
// on screen.
class Announcer : public QObject
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *window);

    void announce(const QString &message);
    const QString &message() const { return m_message; }
    QWidget *window() const;

private:
    QString m_message;
};

// A message of the Announcer: a notification, with the message as its name.
class AnnouncementAccessible : public QAccessibleObject
{
public:
    explicit AnnouncementAccessible(Announcer *announcer);

    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

private:
    Announcer *announcer() const { return static_cast<Announcer *>(object()); }
};
