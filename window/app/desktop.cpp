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
    QMessageBox::critical(window, QStringLiteral("Pomadux"), message);
}

QString WithFullStop(const QString &message)
{
    return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}
