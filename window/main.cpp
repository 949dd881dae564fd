#include "unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Pomadux"));
    // Ties the window to its launcher entry, for the icon in the task bar.
    application.setDesktopFileName(QStringLiteral(POMADUX_APP_ID));

    TForm1 Form1;
    Form1.show();
    return application.exec();
}
