/*
 * Supplies the default behaviour behind the window's calls to the desktop: opening the page and
 * showing message boxes. Both boxes are made on the heap, opened without waiting and deleted once
 * closed. A choice therefore reaches the caller only through its callback, later, from the event
 * loop.
 */
#include "desktop.h"

#include "pageopener.h"
#include "wording.h"

#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

void Desktop::OpenInBrowser(const QUrl &page, QObject *receiver, NotOpened notOpened)
{
    OpenPage(page, receiver, std::move(notOpened));
}

void Desktop::AskAboutChangedPage(QWidget *window, const QString &question, bool canTakeBack,
                                  std::function<void(ChangedPageAnswer)> answered)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Pomadux"), question,
                                QMessageBox::NoButton, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *writeAnyway = box->addButton(WriteAnywayText(), QMessageBox::DestructiveRole);
    QPushButton *takeBack = canTakeBack ? box->addButton(TakeFromDiskText(), QMessageBox::AcceptRole) : nullptr;
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setEscapeButton(cancel);
    // Enter never writes over the changed page: it takes the page from disk where that is offered,
    // and cancels otherwise.
    box->setDefaultButton(takeBack ? takeBack : cancel);
    // `answered` is captured by copy, since this function has returned long before the box
    // finishes.
    QObject::connect(box, &QMessageBox::finished, box, [box, writeAnyway, takeBack, answered] {
        const QAbstractButton *clicked = box->clickedButton();
        // Without the offer `takeBack` is null, so a null `clicked` would match it; the check
        // makes that case WriteNothing.
        answered(clicked == writeAnyway ? ChangedPageAnswer::WriteAnyway
                 : clicked && clicked == takeBack ? ChangedPageAnswer::TakeFromDisk
                                                  : ChangedPageAnswer::WriteNothing);
    });
    box->open();
}

void Desktop::ShowErrorBox(QWidget *window, const QString &message)
{
    // Opened rather than run in a loop of its own: the window's event loop
    // goes on, and the box goes once it is answered.
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Pomadux"), message,
                                QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QString WithFullStop(const QString &message)
{
    // An empty message becomes "." and one ending in "?" becomes "?.", as only a full stop is
    // looked for.
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}
