#include "application.h"

#include "threadslot.h"
#include "crispframestyle.h"
#include "version.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

const char *const applicationId = POMADUX_APP_ID;

void SetUpApplication(QApplication &application)
{
    application.setApplicationName(QStringLiteral("Pomadux"));
    // The desktop's style and colours, with frames whole at every scale: a
    // new style brings colours of its own, so the desktop's are put back.
    const QPalette colours = QApplication::palette();
    application.setStyle(new CrispFrameStyle(QApplication::style()->name()));
    QApplication::setPalette(colours);
    application.setDesktopFileName(QLatin1String(applicationId));
    // The installed icon where there is one; the built-in one when run
    // from the build tree. Drawn from the SVG, crisp at every scale.
    application.setWindowIcon(QIcon::fromTheme(QLatin1String(applicationId),
                                               QIcon(QStringLiteral(":/pomadux.svg"))));

    auto *qtTexts = new QTranslator(&application);
    if (qtTexts->load(QStringLiteral("qtbase_de"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(qtTexts);
}

int LeaveProgram(int exitCode)
{
    // A step stopped as the window closed cleans up after itself within
    // moments; one that waits for a share that hangs is not waited for.
    if (!ThreadSlot::WaitUntilNoneTaken(std::chrono::seconds(2))) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
