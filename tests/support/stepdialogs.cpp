/*
 * Looks every 20 ms for a visible step dialog, records its text and answers it once in the way
 * chosen at construction. The timer fires only while events are processed, which includes an event
 * loop run by the code under test. m_answered holds the dialog dealt with last: later rounds only
 * record its text, and answerAgain() goes back to it.
 */
#include "stepdialogs.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QCloseEvent>
#include <QWindow>

StepDialogs::StepDialogs(Answer answer)
    : m_answer(answer)
{
    m_polling.setInterval(20);
    connect(&m_polling, &QTimer::timeout, this, &StepDialogs::look);
    m_polling.start();
}

void StepDialogs::look()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QProgressDialog *>(widget);
        if (!dialog || !dialog->isVisible() || dialog->objectName() != "stepDialog")
            continue;
        if (texts.isEmpty() || texts.last() != dialog->labelText())
            texts << dialog->labelText();
        // Stands before the check for an answered dialog, since the refusal appears in one that
        // was already answered. whenRefused runs once per StepDialogs.
        if (dialog->labelText() == cancelRefusedText && !m_refusalSeen) {
            m_refusalSeen = true;
            if (whenRefused)
                whenRefused();
        }
        if (dialog == m_answered)
            continue;
        // Set before answering, because the answer may process events and enter look() again. The
        // QPointer turns null when the dialog is deleted, so a later one at the same address still
        // counts as new.
        m_answered = dialog;
        shown << dialog->labelText().section(u'\n', 0, 0);
        if (!sinceAnswer.isValid())
            sinceAnswer.start();
        answer(dialog);
        // Answering may delete widgets in the list being walked, so the round ends here.
        return;
    }
}

void StepDialogs::answerAgain()
{
    if (m_answered && m_answered->isVisible())
        answer(m_answered);
}

void StepDialogs::answer(QProgressDialog *dialog)
{
    switch (m_answer) {
    case Answer::Button:
        if (auto *button = dialog->findChild<QPushButton *>())
            QTest::mouseClick(button, Qt::LeftButton);
        break;
    case Answer::Escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    case Answer::CloseWindow: {
        // To the window, as the window manager's close button and
        // Alt+F4 ask.
        QCloseEvent close;
        QCoreApplication::sendEvent(dialog->parentWidget()->window()->windowHandle(), &close);
        break;
    }
    case Answer::CloseDialog: {
        QCloseEvent close;
        QCoreApplication::sendEvent(dialog->windowHandle(), &close);
        break;
    }
    case Answer::Nothing:
        break;
    }
}
