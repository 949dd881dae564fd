/*
 * Answers the command line before a QApplication exists, so that output needs no display;
 * otherwise shows the window and runs the event loop to its end.
 */
#include "application.h"
#include "commandline.h"
#include "unit1.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << argv[i];
    const CommandLineAnswer answer = AnswerCommandLine(arguments);
    if (!answer.startWindow) {
        std::fwrite(answer.standardOutput.constData(), 1, size_t(answer.standardOutput.size()), stdout);
        std::fwrite(answer.standardError.constData(), 1, size_t(answer.standardError.size()), stderr);
        return answer.exitCode;
    }

    int exitCode = 0;
    {
        // Leaving this block destroys the window first, then the application, before
        // LeaveProgram() runs.
        QApplication application(argc, argv);
        SetUpApplication(application);

        TForm1 Form1;
        Form1.show();
        exitCode = application.exec();
    }
    return LeaveProgram(exitCode);
}
