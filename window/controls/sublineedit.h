#pragma once

#include "textlimit.h"

#include <QPlainTextEdit>

// The subline memo, which shares its lower right corner with the button
// "Absatz" lying on top of it: the text and the scroll bar end above the
// button, so that it never hides a line or the scroll bar's arrow.
//
// It takes no paste, drop, key press or input method's text that would
// make its text longer than longestPageText or that holds a control
// character the page must not get, and says so with inputRejected(), as a
// line edit does.
class SublineEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

    // Keeps `height` pixels at the bottom free of text and scroll bar.
    void keepFreeAtBottom(int height);

    // Whether `inserted` may go in at the cursor, in place of the selection
    // or before it; says why not with inputRejected().
    bool takes(const QString &inserted, bool replacingSelection = true);

signals:
    void inputRejected(TextRefusal why);

protected:
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
};
