// The window asked to end by a signal, as a logout, a shutdown, a closed
// terminal or Ctrl+C in it asks: it closes as its close button closes it.
// Idle, it closes at once; during a Go that has not yet begun to put the
// page in place, the Go is cancelled and the old page stays; during one
// that has, the page is finished first. The program runs on a desktop of
// its own (Xvfb with openbox); its page's calls wait where a shim makes
// them (stallshim.cpp), and Enter presses "Go!".

#include "desktopsession.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

const QString pomaduxTitle = QStringLiteral("^Pomadux ");

} // namespace

class TestEndingSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowClosesAsItsCloseButtonDoes_data();
    void windowClosesAsItsCloseButtonDoes();

private:
    std::unique_ptr<DesktopSession> m_session;
    QByteArray m_shim;
    int m_cases = 0;
};

void TestEndingSignals::initTestCase()
{
    m_session = std::make_unique<DesktopSession>();
    if (!m_session->trouble().isEmpty())
        CANNOT_RUN_HERE(m_session->trouble());
    // LD_PRELOAD takes no path with a space, as the build's may have.
    m_shim = QFile::encodeName(QDir::tempPath()) + "/pomadux-endingsignals-" + QByteArray::number(::getpid())
             + ".so";
    QFile::remove(QFile::decodeName(m_shim));
    QVERIFY(QFile::copy(QStringLiteral(STALLSHIM_LIBRARY), QFile::decodeName(m_shim)));
}

void TestEndingSignals::cleanupTestCase()
{
    QFile::remove(QFile::decodeName(m_shim));
    m_session.reset();
}

void TestEndingSignals::windowClosesAsItsCloseButtonDoes_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("stalled"); // the page's call the Go waits in; empty: no Go
    QTest::addColumn<bool>("written"); // the new page; else the old one, untouched

    for (const auto &[name, signal] : {std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGHUP", SIGHUP},
                                       std::pair{"SIGINT", SIGINT}, std::pair{"SIGQUIT", SIGQUIT}}) {
        QTest::addRow("%s, idle", name) << signal << QByteArray() << false;
        QTest::addRow("%s during a Go, before the rename: cancelled", name)
                << signal << QByteArray("fsync") << false;
        QTest::addRow("%s during a Go, at the rename: the page finished first", name)
                << signal << QByteArray("renameat") << true;
    }
}

void TestEndingSignals::windowClosesAsItsCloseButtonDoes()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, stalled);
    QFETCH(bool, written);
    const QByteArray folder = m_session->path("case" + QByteArray::number(++m_cases));
    MakeDirectory(folder);
    MakeFile(folder + "/a.jpg", 2048);
    MakeFile(folder + "/b.jpg", 4096);
    // A page of ours, which the window takes back: its file is chosen,
    // and Enter presses "Go!".
    QVERIFY(m_session->run({POMADUX_PROGRAM, "--write", folder, "--headline", "Alt", "a.jpg"},
                           "write.out", m_session->environment()));
    const QByteArray oldPage = ReadWholeFile(folder + "/index.html");
    MakeFile(folder + "/a.jpg", 5000); // a Go's page shows its new size
    const QByteArray control = m_session->path("control");
    QFile::remove(QFile::decodeName(control + ".stalled"));
    if (!stalled.isEmpty())
        MakeFileWith(control, stalled);
    const auto release = qScopeGuard([&control] { QFile::remove(QFile::decodeName(control)); });
    QProcessEnvironment environment = m_session->environment();
    environment.insert("LD_PRELOAD", QFile::decodeName(m_shim));
    environment.insert("POMADUX_STALL_CONTROL", QFile::decodeName(control));
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");

    QProcess program;
    const auto ended = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });
    QVERIFY(m_session->start(program, {POMADUX_PROGRAM, folder}, "pomadux.out", environment));
    const QByteArray window = m_session->waitForWindow(pomaduxTitle);
    QVERIFY(!window.isEmpty());
    if (!stalled.isEmpty()) {
        QVERIFY(m_session->activate(window));
        QVERIFY(m_session->xdotool({"key", "Return"}));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(QFile::decodeName(control + ".stalled")); },
                                30'000));
    }

    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);

    if (written) {
        // The page is being put in place: the window waits for it.
        QTest::qWait(500);
        QCOMPARE(program.state(), QProcess::Running);
        QFile::remove(QFile::decodeName(control));
    }
    QVERIFY(program.waitForFinished(30'000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(m_session->waitUntilNoWindow(pomaduxTitle));
    const QByteArray page = ReadWholeFile(folder + "/index.html");
    if (written) {
        QVERIFY(page.contains("<a href=\"a.jpg\">"));
        QVERIFY(page.contains("(4<font"));
        QVERIFY(page.endsWith("</html>\r\n"));
    } else {
        QCOMPARE(page, oldPage);
    }
    QCOMPARE(Leftovers(folder), QStringList());
}

int main(int argc, char **argv)
{
    return RunTestInsideAccessibilitySession<TestEndingSignals>(argc, argv, {"openbox", "xdotool"});
}

#include "tst_endingsignals.moc"
