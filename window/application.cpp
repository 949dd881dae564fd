#include "application.h"

#include "version.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

const char *const applicationId = POMADUX_APP_ID;

void SetUpApplication(QApplication &application)
{
    application.setApplicationName(QStringLiteral("Pomadux"));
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
