#include "application.h"
#include "unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    SetUpApplication(application);

    TForm1 Form1;
    Form1.show();
    return application.exec();
}
