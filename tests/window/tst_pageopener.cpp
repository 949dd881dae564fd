// The opening of a written page: what the person is told where xdg-open
// cannot start or says that it failed, with stand-ins for xdg-open on the
// PATH (no browser is ever started).

#include "pageopener.h"
#include "scratchdirectory.h"

#include <QCoreApplication>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/stat.h>

class TestPageOpener : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void whatTheOpenerSays_data();
    void whatTheOpenerSays();

private:
    std::unique_ptr<ScratchDirectory> m_folder;
    QByteArray m_path;
};

void TestPageOpener::init()
{
    m_folder = std::make_unique<ScratchDirectory>();
    m_path = qgetenv("PATH");
}

void TestPageOpener::cleanup()
{
    qputenv("PATH", m_path);
    m_folder.reset();
}

void TestPageOpener::whatTheOpenerSays_data()
{
    QTest::addColumn<QByteArray>("opener"); // the stand-in's script; none: no xdg-open at all
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::newRow("none on the PATH") << QByteArray() << ENOENT << 0;
    QTest::newRow("not runnable") << QByteArray("-") << EACCES << 0;
    QTest::newRow("ends with 4") << QByteArray("exit 4") << 0 << 4;
    QTest::newRow("killed") << QByteArray("kill -TERM $$") << 0 << 128 + SIGTERM;
    QTest::newRow("opens it") << QByteArray("exit 0") << 0 << 0;
}

void TestPageOpener::whatTheOpenerSays()
{
    QFETCH(QByteArray, opener);
    QFETCH(int, error);
    QFETCH(int, status);
    const QByteArray bin = m_folder->path() + "/bin";
    MakeDirectory(bin);
    if (!opener.isEmpty()) {
        // The stand-in says it ran, then ends as the row says.
        MakeFileWith(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" > \"" + m_folder->path() + "/asked\"\n" + opener + "\n");
        QCOMPARE(::chmod((bin + "/xdg-open").constData(), opener == "-" ? 0644 : 0755), 0);
    }
    qputenv("PATH", bin);
    std::optional<std::pair<int, int>> told;
    QObject receiver;
    OpenPage(QUrl::fromLocalFile(m_folder->path() + "/index.html"), &receiver,
             [&](int error, int status) { told = std::pair{error, status}; });
    if (error != 0 || status != 0) {
        QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 10000);
        QCOMPARE(*told, std::pair(error, status));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QString::fromUtf8(m_folder->path() + "/asked")), 10000);
        QTest::qWait(500); // its end comes through the event loop
        QCOMPARE(told.has_value(), false);
    }
    if (!opener.isEmpty() && opener != "-")
        QCOMPARE(ReadWholeFile(m_folder->path() + "/asked").trimmed(),
                 QUrl::fromLocalFile(m_folder->path() + "/index.html").toEncoded());
}

QTEST_GUILESS_MAIN(TestPageOpener)
#include "tst_pageopener.moc"
