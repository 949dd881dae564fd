#pragma once

// Answers the dialogs of steps that take long, as a person does who does
// not want to wait: each one is cancelled as soon as it shows, by its
// button, by Escape or by its close button (or the main window is closed
// instead), and what the dialogs said is kept.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QProgressDialog;

class StepDialogs : public QObject
{
public:
    enum class Answer { Button, Escape, CloseWindow, CloseDialog, Nothing };

    explicit StepDialogs(Answer answer);

    // Answers the dialog that shows once more, as the first time.
    void answerAgain();

    // Every dialog that showed, with its first line when it showed.
    QStringList shown;
    // Every text a dialog showed, in turn.
    QStringList texts;
    // Called once a dialog says that its step can no longer be cancelled.
    std::function<void()> whenRefused;
    // Started when the first dialog was answered.
    QElapsedTimer sinceAnswer;

private:
    void look();
    void answer(QProgressDialog *dialog);

    Answer m_answer;
    QTimer m_polling;
    QPointer<QProgressDialog> m_answered;
    bool m_refusalSeen = false;
};

// The dialog's text once a cancel came too late.
Q_DECLARE_METATYPE(StepDialogs::Answer)

inline const QString cancelRefusedText =
        QStringLiteral("index.html wird gerade ersetzt – das lässt sich nicht mehr abbrechen.");
