#include "sublineedit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>

void SublineEdit::keepFreeAtBottom(int height)
{
    setViewportMargins(0, 0, 0, height);
    // Below the scroll bar, where the button lies, a piece of nothing.
    auto *underScrollBar = new QWidget(this);
    underScrollBar->setFixedHeight(height);
    addScrollBarWidget(underScrollBar, Qt::AlignBottom);
}

void SublineEdit::insertFromMimeData(const QMimeData *source)
{
    if (source->hasText() && !takes(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void SublineEdit::keyPressEvent(QKeyEvent *event)
{
    // Enter adds a line break; other keys what they type, where it shows
    // (a shortcut's control character is no text).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString typed = enter ? QStringLiteral("\n") : event->text();
    if (!typed.isEmpty() && (enter || typed.at(0).isPrint()) && !takes(typed))
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void SublineEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && !takes(event->commitString())) {
        QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&withoutCommit);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

bool SublineEdit::takes(const QString &inserted, bool replacingSelection)
{
    const QTextCursor cursor = textCursor();
    const qsizetype replaced = replacingSelection ? cursor.selectionEnd() - cursor.selectionStart() : 0;
    // The document counts one more character than the text has.
    if (!FitsTextLimit(document()->characterCount() - 1, replaced, inserted.size())) {
        emit inputRejected(TextRefusal::TooLong);
        return false;
    }
    if (HoldsRefusedControl(inserted)) {
        emit inputRejected(TextRefusal::ControlCharacter);
        return false;
    }
    return true;
}
