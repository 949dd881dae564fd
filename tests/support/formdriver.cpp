#include "formdriver.h"

#include "directorypath.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QListView>
#include <QTest>

#include <cstdio>
#include <filesystem>

FormDriver::FormDriver(const QByteArray &home, Volumes volumes)
{
    Desktop desktop;
    desktop.homeDirectory = [home] { return NormalizedPath(home); };
    desktop.openPage = [this](const QUrl &page, QObject *, const Desktop::NotOpened &notOpened) {
        opened << page;
        busyWhileOpening = QGuiApplication::overrideCursor()
                && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        if (openingFails)
            notOpened(openingFails->first, openingFails->second);
    };
    desktop.askAboutChangedPage = [this](QWidget *, const QString &question, bool canTakeBack,
                                         const std::function<void(ChangedPageAnswer)> &answered) {
        questions << question;
        if (beforeAnswer)
            beforeAnswer();
        answered(!canTakeBack && answer == ChangedPageAnswer::TakeFromDisk ? ChangedPageAnswer::WriteNothing
                                                                           : answer);
    };
    desktop.showError = [this](QWidget *, const QString &message) { errors << message; };
    if (volumes == Volumes::Listed)
        desktop.listVolumes = [this] { return this->volumes; };
    m_form = std::make_unique<TForm1>(desktop);
    m_form->show();
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        qFatal("the window is not shown");
    settle();
}

void FormDriver::settle()
{
    // Steps that wait for a share the test lets go of meanwhile may take long.
    if (!QTest::qWaitFor([this] { return !m_form->stepping(); }, 120000))
        qFatal("the window's step did not end");
}

FormDriver::~FormDriver() = default;

void FormDriver::click(const char *control)
{
    QTest::mouseClick(child(control), Qt::LeftButton);
    settle();
}

void FormDriver::clickRow(const char *list, int row, Qt::KeyboardModifiers modifiers)
{
    auto *view = child<QListView>(list);
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    if (!rect.isValid())
        qFatal("row %d of %s is not shown", row, list);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
    settle();
}

// As the system delivers a double-click: a click, then a second press that
// comes as the double-click.
void FormDriver::doubleClickRow(const char *list, int row)
{
    auto *view = child<QListView>(list);
    const QPoint center = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, center);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, center);
    settle();
}

QStringList FormDriver::shown(const char *list) const
{
    const QAbstractItemModel *model = child<QAbstractItemView>(list)->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

int PressGoIn(int argc, char **argv, const QByteArray &directory)
{
    QApplication application(argc, argv);
    FormDriver driver(directory);
    driver.click("Button1");
    driver.click("go");
    for (const QString &error : std::as_const(driver.errors))
        std::fprintf(stderr, "error box: %s\n", qPrintable(error));
    // Every failure says why; a page rewritten in place says too that it
    // is unchanged.
    const QString error = driver.errors.size() == 1 ? driver.errors.first() : QString();
    if (error.startsWith("Datei index.html kann nicht erstellt werden: "))
        return PageRefused;
    if (error.startsWith("Stream-Write-Fehler: "))
        return DiskFull;
    return driver.errors.isEmpty() && driver.opened.size() == 1 ? PageWritten : OtherOutcome;
}

void Type(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), {});
}

// In the build with sanitizers, the leaks LeakSanitizer leaves unreported:
// the system libraries' own, which a Wayland connection and the D-Bus
// connection of Qt's X11 platform keep until the process ends, and what
// Mesa's EGL, which Qt's Wayland client sets up for OpenGL, keeps of a
// driver it unloads at the end. Here rather than in a file, since the
// tests run parts of themselves as other users, who may not read the
// clone's folder.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libwayland-client.so\nleak:libdbus-1.so\nleak:libEGL_mesa.so\n";
}
