#include "unit1.h"

#include "directorylistview.h"
#include "keyrules.h"
#include "sublineedit.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

// The window's keys: Enter and "Go!" as the default button, and the keys
// of the directory list.

void TForm1::keyPressEvent(QKeyEvent *event)
{
    // "Go!" is the window's default button: Enter that no control claimed
    // presses it, but only while it can be pressed and is in sight.
    if (IsEnterKey(event->key())
        && WhereEnterGoes(focusRole(focusWidget()), go->isEnabled(), event->modifiers()) == EnterTarget::Go
        && go->isEnabled() && go->isVisible()) {
        go->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == headline || watched == subline->viewport())
        && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove
            || event->type() == QEvent::Drop)
        && dropped(static_cast<QDropEvent *>(event)))
        return true;
    // In the directory list Enter opens the entry where "Go!" does not take
    // it; otherwise the list passes it on to the window. The keys of file
    // managers open folders whatever state "Go!" is in.
    if (watched == dir && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const DirectoryKey directoryKey = DirectoryKeyOf(key->key(), key->modifiers());
        if ((IsEnterKey(key->key())
             && WhereEnterGoes(FocusRole::DirectoryList, go->isEnabled(), key->modifiers())
                        == EnterTarget::DirectoryEntry)
            || directoryKey == DirectoryKey::OpenEntry) {
            dirOpen(dir->currentIndex());
            return true;
        }
        if (directoryKey == DirectoryKey::ParentEntry) {
            startMove([this] { return m_session->enterParent(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// "Go!" looks like the default button exactly while Enter would press it.
void TForm1::showWhetherEnterPressesGo(QWidget *focus)
{
    go->setDefault(WhereEnterGoes(focusRole(focus), go->isEnabled(), Qt::NoModifier) == EnterTarget::Go);
}

// In the directory list whether Enter presses "Go!" depends on whether it
// can be pressed, which a folder opened from there changes.
void TForm1::setGoEnabled(bool enabled)
{
    go->setEnabled(enabled);
    showWhetherEnterPressesGo(focusWidget());
}

FocusRole TForm1::focusRole(const QWidget *focus) const
{
    if (focus == dir)
        return FocusRole::DirectoryList;
    if (focus == subline)
        return FocusRole::Subline;
    if (qobject_cast<const QPushButton *>(focus) && focus != go)
        return FocusRole::OtherButton;
    return FocusRole::Other;
}
