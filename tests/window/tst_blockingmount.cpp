// A mount that keeps whoever touches it waiting, as a hung network share
// does: start-up and the refresh on activation must not touch it, though
// the volume chooser lists it and the home directory holds it. A real FUSE
// file system (tests/support/slowfs.py) makes every request wait ten
// seconds and writes it down; the test reads what it wrote.

#include "cannotrunhere.h"
#include "formdriver.h"
#include "scratchdirectory.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

bool IsMounted(const QByteArray &path)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    // The table writes a space in a path as \040.
    const QByteArray escaped = QByteArray(path).replace(" ", "\\040");
    return mounts.readAll().contains(" " + escaped + " fuse.slowfs ");
}

} // namespace

class TestBlockingMount : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void windowNeverWaitsOnTheMount();

private:
    std::unique_ptr<ScratchDirectory> m_home;
    QProcess m_fileSystem;
    QByteArray m_mountPoint;
    QByteArray m_log;
};

void TestBlockingMount::init()
{
    m_home = std::make_unique<ScratchDirectory>();
    MakeFile("a.txt", 10);
    MakeDirectory("slow share");
    m_mountPoint = m_home->path() + "/slow share";
    m_log = m_home->path() + "/requests.log";

    // Its own output channels: a file system left running must not keep
    // the test runner waiting for the test's output to end.
    m_fileSystem.setStandardOutputFile(QProcess::nullDevice());
    m_fileSystem.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(SLOWFS_SCRIPT), QFile::decodeName(m_mountPoint),
                        QFile::decodeName(m_log), QStringLiteral("10")});
    m_fileSystem.waitForStarted();
    for (int attempt = 0; attempt < 100 && !IsMounted(m_mountPoint)
         && m_fileSystem.state() == QProcess::Running;
         ++attempt)
        QTest::qWait(100);
    if (!IsMounted(m_mountPoint)) {
        const QByteArray why = "cannot mount a FUSE file system here (needs /dev/fuse, fuse3 and "
                               "python3-fusepy): "
                + m_fileSystem.readAllStandardError();
        CANNOT_RUN_HERE(why);
    }
    MakeFileWith(m_log, ""); // from now on every request waits
}

void TestBlockingMount::cleanup()
{
    if (IsMounted(m_mountPoint))
        QProcess::execute(QStringLiteral("fusermount3"), {"-u", "-z", QFile::decodeName(m_mountPoint)});
    if (!m_fileSystem.waitForFinished(5000)) {
        m_fileSystem.kill();
        m_fileSystem.waitForFinished();
    }
    m_home.reset();
}

void TestBlockingMount::windowNeverWaitsOnTheMount()
{
    FormDriver driver(m_home->path(), FormDriver::Volumes::OfTheMachine);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    driver.settle();
    driver.clickRow("files", 0);
    driver.click("go");

    QCOMPARE(driver.errors, QStringList());
    QCOMPARE(driver.opened.size(), 1);
    QVERIFY(driver.shown("dir").contains("slow share"));
    auto *chooser = driver.child<QComboBox>("DriveComboBox1");
    QVERIFY(chooser->findText(QFile::decodeName(m_mountPoint)) >= 0);
    QCOMPARE(ReadWholeFile(m_log), QByteArray()); // not one request reached the mount
}

QTEST_MAIN(TestBlockingMount)
#include "tst_blockingmount.moc"
