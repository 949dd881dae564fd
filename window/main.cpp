#include "unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Pomadux"));

    TForm1 Form1;
    Form1.show();
    return application.exec();
}
