// Steps on a disk or share that stalls, met through the window: a Go
// cancelled at any call of the page file, and then another folder opened,
// touches no other folder and changes nothing afterwards; past the point
// of no return the cancel is refused and the page written. A share that
// hangs is asked once, not once per return to the window; its steps hold
// a bounded number of threads; and the window closes during any step.
//
// On the local disk a preloaded shim (stallshim.cpp) makes the one call
// wait; on a FUSE mirror (mirrorfs.py) the one request.

#include "announcer.h"
#include "formdriver.h"
#include "scratchdirectory.h"
#include "sharemount.h"
#include "stepdialogs.h"
#include "threadslot.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QCloseEvent>

#include <cstdlib>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

QByteArray stallControl; // the shim's control file, named at start

// What one row makes wait, on the local disk or on the mirror.
class Stall
{
public:
    Stall(ShareMount *share, const QByteArray &call) : m_share(share), m_call(call) {}
    void begin()
    {
        if (m_share)
            m_share->hang(true);
        else
            MakeFileWith(stallControl, m_call);
    }
    void end()
    {
        if (m_share)
            m_share->hang(false);
        else
            ::unlink(stallControl.constData());
    }

private:
    ShareMount *m_share;
    QByteArray m_call;
};

int RowNamed(const FormDriver &driver, const char *list, const QString &name)
{
    const int row = int(driver.shown(list).indexOf(name));
    if (row < 0)
        qFatal("no row %s in %s", qPrintable(name), list);
    return row;
}

bool AllStepThreadsEnded()
{
    return QTest::qWaitFor([] { return ThreadSlot::taken() == 0; }, 10000);
}

int ThreadsOfThisProcess()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

} // namespace

class TestStalledSteps : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cancelThenOpenAnotherFolder_data();
    void cancelThenOpenAnotherFolder();
    void closedPastThePointOfNoReturn_data();
    void closedPastThePointOfNoReturn();
    void hangingShareIsAskedOnce();
    void threadsStayBounded();
    void goReturnsToTheEventLoop();
    void dialogClosedBeforeThePointOfNoReturn_data();
    void dialogClosedBeforeThePointOfNoReturn();
    void inputDuringAQuickStep();

private:
    std::unique_ptr<ScratchDirectory> m_scratch;
};

void TestStalledSteps::init()
{
    m_scratch = std::make_unique<ScratchDirectory>();
}

void TestStalledSteps::cleanup()
{
    ::unlink(stallControl.constData());
    QVERIFY(AllStepThreadsEnded());
    m_scratch.reset();
}

void TestStalledSteps::cancelThenOpenAnotherFolder_data()
{
    QTest::addColumn<bool>("onFuse");
    QTest::addColumn<QByteArray>("call"); // the shim's name, or the mirror's
    QTest::addColumn<bool>("cancelTaken");

    const struct
    {
        const char *when;
        const char *localCall;
        const char *mirrorRequest;
        bool cancelTaken;
    } points[] = {
            {"before the temporary file", "tmpfile", "create", true},
            {"while writing", "write", "write", true},
            {"while syncing", "fsync", "fsync", true},
            {"while taking over the old page's attributes", "fchmod", "chmod", true},
            {"in the rename", "renameat", "rename", false},
    };
    for (const bool onFuse : {false, true}) {
        for (const auto &point : points) {
            QTest::addRow("%s, %s", onFuse ? "FUSE" : "local disk", point.when)
                    << onFuse << QByteArray(onFuse ? point.mirrorRequest : point.localCall)
                    << point.cancelTaken;
        }
    }
}

// Go in folder a stalls at one call; the user cancels and opens folder b;
// then the call goes on. b's page stays byte for byte; a's page is the old
// one with the window showing nothing done, or (where the cancel came past
// the point of no return and was refused) the new one, shown and opened.
void TestStalledSteps::cancelThenOpenAnotherFolder()
{
    QFETCH(bool, onFuse);
    QFETCH(QByteArray, call);
    QFETCH(bool, cancelTaken);

    QByteArray top = m_scratch->path();
    std::optional<ShareMount> share;
    if (onFuse) {
        MakeDirectory("source");
        MakeDirectory("share");
        QCOMPARE(::chdir("source"), 0);
        share.emplace(m_scratch->path() + "/source", m_scratch->path() + "/share",
                      ShareMount::Options{.hangWhile = m_scratch->path() + "/hang",
                                          .hangOnly = {QString::fromLatin1(call)}});
        REQUIRE_MOUNTED(*share);
    }
    const QByteArray files = onFuse ? m_scratch->path() + "/source" : top;
    for (const char *folder : {"a", "b"}) {
        MakeDirectory(folder);
        MakeFile(QByteArray(folder) + "/" + folder + ".txt", 3000);
        MakeFileWith(QByteArray(folder) + "/index.html", QByteArray(folder) + "'s old page");
    }
    if (onFuse)
        top = m_scratch->path() + "/share";

    FormDriver driver(top);
    driver.doubleClickRow("dir", RowNamed(driver, "dir", "a"));
    driver.click("Button1");
    Stall stall(share ? &*share : nullptr, call);
    StepDialogs dialogs(StepDialogs::Answer::Button);
    dialogs.whenRefused = [&stall] { stall.end(); };
    stall.begin();
    driver.click("go");

    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.texts.contains(cancelRefusedText), !cancelTaken);
    QCOMPARE(driver.errors, QStringList());
    QCOMPARE(driver.opened.size(), cancelTaken ? 0 : 1);
    QCOMPARE(driver.shown("html").size(), cancelTaken ? 0 : 27);

    // Still stalled where the cancel was taken: b is opened meanwhile.
    driver.doubleClickRow("dir", RowNamed(driver, "dir", QFileInfo(QFile::decodeName(top)).fileName()));
    driver.doubleClickRow("dir", RowNamed(driver, "dir", "b"));
    QCOMPARE(WorkingDirectory(), top + "/b");
    stall.end();
    QVERIFY(AllStepThreadsEnded());

    QCOMPARE(ReadWholeFile(files + "/b/index.html"), "b's old page");
    const QByteArray pageOfA = ReadWholeFile(files + "/a/index.html");
    if (cancelTaken)
        QCOMPARE(pageOfA, "a's old page");
    else
        QVERIFY(pageOfA.contains("<a href=\"a.txt\">"));
    QCOMPARE(Leftovers(files + "/a"), QStringList());
    QCOMPARE(Leftovers(files + "/b"), QStringList());
    QCOMPARE(driver.errors, QStringList());
    QCOMPARE(driver.opened.size(), cancelTaken ? 0 : 1);
}

void TestStalledSteps::closedPastThePointOfNoReturn_data()
{
    QTest::addColumn<StepDialogs::Answer>("answer");
    QTest::newRow("the window's close button") << StepDialogs::Answer::CloseWindow;
    // The dialog's first close is its cancel, refused; the second closes.
    QTest::newRow("the dialog's, twice") << StepDialogs::Answer::CloseDialog;
}

// The window closed while the page is being renamed into place: it goes at
// once, and the step, which can no longer be cancelled, ends out of sight
// with the page written and nothing opened; then the program ends.
void TestStalledSteps::closedPastThePointOfNoReturn()
{
    QFETCH(StepDialogs::Answer, answer);
    MakeFile("a.txt", 10);
    MakeFileWith("index.html", "old page");
    FormDriver driver(m_scratch->path());
    driver.click("Button1");
    Stall stall(nullptr, "renameat");
    StepDialogs dialogs(answer);
    if (answer == StepDialogs::Answer::CloseDialog)
        dialogs.whenRefused = [&dialogs] { dialogs.answerAgain(); };
    qint64 hiddenAfter = -1;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (dialogs.sinceAnswer.isValid() && hiddenAfter < 0 && !driver.form().isVisible()) {
            hiddenAfter = dialogs.sinceAnswer.elapsed();
            QCOMPARE(ReadWholeFile("index.html"), "old page");
            stall.end();
        }
    });
    watch.start(10);
    stall.begin();
    driver.click("go");
    // The program's own loop takes over, as in main(): the window, closed
    // while hidden, ends it.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(2); });
    QCOMPARE(QCoreApplication::exec(), 0);

    QVERIFY2(hiddenAfter >= 0 && hiddenAfter < 1000, qPrintable(QString::number(hiddenAfter)));
    QVERIFY(ReadWholeFile("index.html").startsWith("<!DOCTYPE"));
    QCOMPARE(driver.opened.size(), 0);
    QCOMPARE(driver.errors, QStringList());
    QVERIFY(!driver.form().isVisible());
}

// Inside a folder of a share that stopped answering: the return to the
// window reads it, the dialog is cancelled, and further returns do not ask
// again while that reading still waits; the window keeps its lists. F5
// asks again, and while its dialog shows, the window closes at once.
void TestStalledSteps::hangingShareIsAskedOnce()
{
    MakeDirectory("source");
    MakeDirectory("share");
    MakeFile("source/a.txt", 10);
    ShareMount share(m_scratch->path() + "/source", m_scratch->path() + "/share",
                     {.hangWhile = m_scratch->path() + "/hang"});
    REQUIRE_MOUNTED(share);

    FormDriver driver(m_scratch->path() + "/share");
    const QStringList filesBefore = driver.shown("files");
    share.hang(true);
    {
        StepDialogs dialogs(StepDialogs::Answer::Escape);
        for (int activation = 0; activation < 3; ++activation) {
            emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
            QTest::qWait(700); // longer than a step waits before its dialog
        }
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(driver.shown("files"), filesBefore);
        QCOMPARE(driver.errors, QStringList());
    }

    StepDialogs dialogs(StepDialogs::Answer::CloseWindow);
    QElapsedTimer sinceDialog;
    driver.form().activateWindow(); // the cancelled dialog was the active one
    QVERIFY(QTest::qWaitForWindowActive(&driver.form()));
    driver.child("headline")->setFocus();
    QTimer::singleShot(0, &driver.form(), [&] {
        QTest::keyClick(driver.child("headline"), Qt::Key_F5);
    });
    QVERIFY(QTest::qWaitFor([&] { return !dialogs.shown.isEmpty(); }, 5000));
    sinceDialog.start();
    QVERIFY(QTest::qWaitFor([&] { return !driver.form().isVisible(); }, 1000));
    QVERIFY2(sinceDialog.elapsed() < 1000, qPrintable(QString::number(sinceDialog.elapsed())));
    QCOMPARE(driver.shown("files"), filesBefore);
    QCOMPARE(driver.errors, QStringList());
    share.hang(false);
}

// Gos on a share whose lookups hang (its listing answers), each cancelled:
// each holds a few threads, never more than the bound in all, and the Go
// that finds none free says that the drive does not answer, without a
// dialog. Once the share answers, the threads are given back and Go works
// again. (Where the listing hangs too, a Go holds its one thread.)
void TestStalledSteps::threadsStayBounded()
{
    MakeDirectory("source");
    MakeDirectory("share");
    for (int i = 0; i < 30; ++i)
        MakeFile("source/file " + QByteArray::number(i), 100);
    ShareMount share(m_scratch->path() + "/source", m_scratch->path() + "/share",
                     {.delayMs = 1, // and so no lookup answered from the kernel's cache
                      .hangWhile = m_scratch->path() + "/hang",
                      .hangOnly = {"lookup"}});
    REQUIRE_MOUNTED(share);
    FormDriver driver(m_scratch->path() + "/share");
    driver.click("Button1");
    const int threadsBefore = ThreadsOfThisProcess();

    share.hang(true);
    StepDialogs dialogs(StepDialogs::Answer::Button);
    int cancelled = 0;
    for (; cancelled < 10 && driver.errors.isEmpty(); ++cancelled) {
        driver.click("go");
        QVERIFY(ThreadSlot::taken() <= threadBound);
        QVERIFY(ThreadsOfThisProcess() <= threadsBefore + threadBound);
    }
    QCOMPARE(cancelled, 6); // five cancelled, the sixth refused
    QCOMPARE(dialogs.shown.size(), 5);
    QCOMPARE(driver.errors.size(), 1);
    QVERIFY2(driver.errors.first().startsWith("Das Laufwerk antwortet nicht"),
             qPrintable(driver.errors.first()));
    QCOMPARE(driver.opened.size(), 0);

    share.hang(false);
    QVERIFY(AllStepThreadsEnded());
    driver.click("go");
    QCOMPARE(driver.opened.size(), 1);
    QCOMPARE(driver.errors.size(), 1);
}

// A click on "Go!" returns at once while its step waits for the disk: the
// window goes on in the program's own event loop, not in one of the
// step's, and hears of the end from the step.
void TestStalledSteps::goReturnsToTheEventLoop()
{
    MakeFile("a.txt", 10);
    FormDriver driver(m_scratch->path());
    driver.click("Button1");
    Stall stall(nullptr, "fsync");
    stall.begin();
    QTest::mouseClick(driver.child("go"), Qt::LeftButton); // not driver.click(): it waits for the end
    QVERIFY(driver.form().stepping());

    int loopsDuringStep = -1;
    QTimer::singleShot(300, qApp, [&] {
        loopsDuringStep = QThread::currentThread()->loopLevel();
        QVERIFY(driver.form().stepping());
        stall.end();
    });
    QTimer ended;
    connect(&ended, &QTimer::timeout, qApp, [&] {
        if (loopsDuringStep >= 0 && !driver.form().stepping())
            QCoreApplication::exit(0);
    });
    ended.start(10);
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(2); });
    QCOMPARE(QCoreApplication::exec(), 0);

    QCOMPARE(loopsDuringStep, 1);
    QCOMPARE(driver.opened.size(), 1);
    QVERIFY(ReadWholeFile("index.html").contains("<a href=\"a.txt\">"));
}

void TestStalledSteps::dialogClosedBeforeThePointOfNoReturn_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::newRow("its close button") << QByteArray("close");
    QTest::newRow("Escape") << QByteArray("escape");
}

// The dialog's own close or Escape cancels a Go: the dialog is still
// there for Qt, which goes on with it once the cancel is through, and the
// window is as before, ready for the next Go.
void TestStalledSteps::dialogClosedBeforeThePointOfNoReturn()
{
    QFETCH(QByteArray, how);
    MakeFile("a.txt", 10);
    MakeFileWith("index.html", "old page");
    FormDriver driver(m_scratch->path());
    driver.click("Button1");
    Stall stall(nullptr, "write");
    stall.begin();
    QTest::mouseClick(driver.child("go"), Qt::LeftButton);
    QPointer<QProgressDialog> dialog;
    QVERIFY(QTest::qWaitFor([&] {
        dialog = driver.form().findChild<QProgressDialog *>("stepDialog");
        return dialog && dialog->isVisible();
    }, 10000));

    if (how == "close") {
        QCloseEvent close;
        QCoreApplication::sendEvent(dialog->windowHandle(), &close);
    } else {
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    QVERIFY(dialog); // not taken apart while its own close or reject went on
    driver.settle();
    stall.end();
    QVERIFY(AllStepThreadsEnded());

    QCOMPARE(ReadWholeFile("index.html"), "old page");
    QCOMPARE(Leftovers(m_scratch->path()), QStringList());
    QCOMPARE(driver.errors, QStringList());
    QCOMPARE(driver.opened.size(), 0);
    // A screen reader hears how the Go ended.
    QCOMPARE(driver.form().findChild<Announcer *>()->message(),
             QString::fromUtf8("Abgebrochen: index.html ist unverändert"));
    driver.click("go");
    QCOMPARE(driver.opened.size(), 1);
}

// What is typed during a step that ends before its dialog shows reaches
// the window once it ended, all of it and in order: keys, what an input
// method composes, and a shortcut (F5 reads the list again).
void TestStalledSteps::inputDuringAQuickStep()
{
    MakeFile("a.txt", 10);
    FormDriver driver(m_scratch->path());
    driver.click("Button1");
    auto *headline = driver.child<QLineEdit>("headline");
    headline->setText("H");
    headline->setFocus();
    Stall stall(nullptr, "fsync");
    stall.begin();
    QTest::mouseClick(driver.child("go"), Qt::LeftButton);
    QVERIFY(driver.form().stepping());

    MakeFile("new.txt", 1);
    QTest::keyClick(headline, Qt::Key_End);
    QTest::keyClick(headline, Qt::Key_A);
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("ê"));
    QCoreApplication::sendEvent(headline, &composed);
    QTest::keyClick(headline, Qt::Key_B);
    QTest::keyClick(headline, Qt::Key_F5);
    QCOMPARE(headline->text(), "H"); // held while the step runs
    stall.end();
    driver.settle();
    QCoreApplication::processEvents(); // what was held is delivered
    driver.settle(); // and the reading that F5 started

    QCOMPARE(driver.opened.size(), 1);
    QCOMPARE(headline->text(), QString::fromUtf8("Haêb"));
    QCOMPARE(driver.shown("files"), QStringList({"a.txt", "index.html", "new.txt"}));
}

int main(int argc, char **argv)
{
    // The shim must be loaded from the start: this program runs itself
    // again with it, and keeps it from the programs it starts.
    // LD_PRELOAD takes no path with a space, as the clone's may be: the
    // shim is run from a copy in the temporary directory.
    if (!qEnvironmentVariableIsSet("POMADUX_STALL_CONTROL")) {
        const QByteArray prefix = QDir::tempPath().toLocal8Bit() + "/pomadux-stall-"
                + QByteArray::number(::getpid());
        const QByteArray shim = prefix + ".so";
        if (!QFile::copy(QStringLiteral(STALLSHIM_LIBRARY), QFile::decodeName(shim)))
            qFatal("cannot copy the shim to %s", shim.constData());
        qputenv("POMADUX_STALL_CONTROL", prefix);
        qputenv("LD_PRELOAD", shim);
        ::execv("/proc/self/exe", argv);
        qFatal("cannot run this test again with the shim");
    }
    stallControl = qgetenv("POMADUX_STALL_CONTROL");
    ::unlink(qgetenv("LD_PRELOAD").constData()); // loaded, it is needed no more
    qunsetenv("LD_PRELOAD");
    QApplication application(argc, argv);
    TestStalledSteps test;
    const int status = QTest::qExec(&test, argc, argv);
    ::unlink(stallControl.constData());
    ::unlink((stallControl + ".stalled").constData()); // the shim's word that a call waited
    return status;
}

#include "tst_stalledsteps.moc"
