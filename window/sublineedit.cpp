#include "sublineedit.h"

#include "textlimit.h"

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
    if (source->hasText() && !fits(source->text().size())) {
        emit inputRejected();
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void SublineEdit::keyPressEvent(QKeyEvent *event)
{
    // Enter adds a line break, one character; other keys what they type.
    const QString typed = event->text();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const qsizetype inserted = enter ? 1 : (!typed.isEmpty() && typed.at(0).isPrint() ? typed.size() : 0);
    if (inserted > 0 && !fits(inserted)) {
        emit inputRejected();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool SublineEdit::fits(qsizetype inserted) const
{
    const QTextCursor cursor = textCursor();
    // The document counts one more character than the text has.
    return FitsTextLimit(document()->characterCount() - 1,
                         cursor.selectionEnd() - cursor.selectionStart(), inserted);
}
