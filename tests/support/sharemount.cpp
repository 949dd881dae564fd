/*
 * Starts a Python process that serves a FUSE mirror of one directory at another, and takes both
 * down again. The constructor turns the options into script arguments and then watches the
 * kernel's mount table, which alone decides whether the mount counts as there. After that, control
 * runs through marker files: creating or removing one signals the running script, so nothing needs
 * to be sent to the process.
 */
#include "sharemount.h"

#include <QFile>

#include <unistd.h>

ShareMount::ShareMount(const QByteArray &source, const QByteArray &mountPoint, const Options &options)
    : m_mountPoint(mountPoint)
    , m_hangWhile(options.hangWhile)
{
    QStringList arguments{QStringLiteral(MIRRORFS_SCRIPT)};
    if (options.delayMs > 0)
        arguments << QStringLiteral("--delay-ms") << QString::number(options.delayMs);
    if (!m_hangWhile.isEmpty())
        arguments << QStringLiteral("--hang-while") << QFile::decodeName(m_hangWhile);
    if (options.allowOther)
        arguments << QStringLiteral("--allow-other");
    if (options.listingAttributesSeconds > 0) {
        // Beside the mount point, not in it, so that making the file is no request to the mirror
        // itself.
        m_forgetWhen = mountPoint + ".forget";
        arguments << QStringLiteral("--listing-attributes")
                  << QString::number(options.listingAttributesSeconds)
                  << QStringLiteral("--forget-when") << QFile::decodeName(m_forgetWhen);
    }
    if (!options.log.isEmpty())
        arguments << QStringLiteral("--log") << QFile::decodeName(options.log);
    if (options.fixedFolderTimes)
        arguments << QStringLiteral("--fixed-folder-times");
    if (!options.hangOnly.isEmpty())
        arguments << QStringLiteral("--only") << options.hangOnly.join(u',');
    arguments << QFile::decodeName(source) << QFile::decodeName(mountPoint);
    // Its own output channel: a file system left running must not keep the
    // test runner waiting for the test's output to end.
    m_fileSystem.setStandardOutputFile(QProcess::nullDevice());
    m_fileSystem.start(QStringLiteral("/usr/bin/python3"), arguments);
    m_fileSystem.waitForStarted();
    // Waits at most about ten seconds (100 times 100 ms), and stops early when the process ends.
    for (int attempt = 0; attempt < 100 && !isMounted() && m_fileSystem.state() == QProcess::Running;
         ++attempt)
        QTest::qWait(100);
}

// Requests are released first, since one still waiting could hold up the end of the process, which
// is killed after five seconds. The lazy unmount (-z) works even while the mount is in use.
ShareMount::~ShareMount()
{
    hang(false);
    if (!m_forgetWhen.isEmpty())
        ::unlink(m_forgetWhen.constData());
    if (isMounted())
        QProcess::execute(QStringLiteral("fusermount3"), {"-u", "-z", QFile::decodeName(m_mountPoint)});
    if (!m_fileSystem.waitForFinished(5000)) {
        m_fileSystem.kill();
        m_fileSystem.waitForFinished();
    }
}

// The spaces around the path make it match a whole field: "/tmp/a" is not found in "/tmp/ab".
bool ShareMount::isMounted() const
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    // The table writes a space in a path as \040.
    return mounts.open(QIODevice::ReadOnly)
            && mounts.readAll().contains(" " + QByteArray(m_mountPoint).replace(" ", "\\040")
                                         + " fuse.mirrorfs ");
}

// Reading empties the error channel, so a second call gives only what came since.
QByteArray ShareMount::failure()
{
    return "cannot mount a FUSE file system here (needs /dev/fuse, fuse3 and python3-fusepy): "
            + m_fileSystem.readAllStandardError();
}

// Works only with listingAttributesSeconds above 0, as the file has no name otherwise.
void ShareMount::forgetListings()
{
    QFile file(QFile::decodeName(m_forgetWhen));
    file.open(QIODevice::WriteOnly);
}

void ShareMount::hang(bool hanging)
{
    if (m_hangWhile.isEmpty())
        return;
    if (hanging) {
        QFile file(QFile::decodeName(m_hangWhile));
        file.open(QIODevice::WriteOnly);
    } else {
        ::unlink(m_hangWhile.constData());
    }
}
