#pragma once

#include <QPlainTextEdit>

// The subline memo, which shares its lower right corner with the button
// "Absatz" lying on top of it: the text and the scroll bar end above the
// button, so that it never hides a line or the scroll bar's arrow.
//
// It takes no paste, drop or key press that would make its text longer
// than longestPageText, and says so with inputRejected(), as a line edit
// does.
class SublineEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

    // Keeps `height` pixels at the bottom free of text and scroll bar.
    void keepFreeAtBottom(int height);

signals:
    void inputRejected();

protected:
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool fits(qsizetype inserted) const;
};
