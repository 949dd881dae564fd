#include "desktop.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

void Desktop::OpenInBrowser(const QUrl &page)
{
    // Starts the program and returns; whether it managed is not our affair.
    QDesktopServices::openUrl(page);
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
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}
