// What a blind user hears: the program driven by keyboard alone under Orca,
// on a desktop session as a user's is (an X display with openbox, a D-Bus
// session with the accessibility bus, speech-dispatcher speaking into a
// file), along the road "directory → files → alles markieren → Go! →
// HTML-Code". After each step the test waits for what Orca must say there,
// read from Orca's own log of what it speaks, prints all of it and checks
// that it said nothing that it must not say there.

#include "accessibilitysession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Orca writes its log to a file in blocks, and the last things it said may
// wait in its buffer until it says more; to a terminal it writes line by
// line. So it writes to one of ours, and this copies that into a file.
class TerminalLog
{
public:
    explicit TerminalLog(const QString &file)
        : m_master(posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            qFatal("no terminal for Orca's log");
        m_terminal = QString::fromLocal8Bit(ptsname(m_master));
        // Held open, so that the terminal stays up between its writers, and
        // raw, so that lines arrive as written.
        m_slave = open(ptsname(m_master), O_RDWR | O_NOCTTY);
        termios raw{};
        tcgetattr(m_slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(m_slave, TCSANOW, &raw);
        const int out = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        m_copier = std::thread([this, out] {
            char buffer[65536];
            while (!m_stop) {
                pollfd ready{m_master, POLLIN, 0};
                if (poll(&ready, 1, 100) <= 0 || !(ready.revents & POLLIN))
                    continue;
                const ssize_t got = read(m_master, buffer, sizeof buffer);
                if (got > 0 && write(out, buffer, size_t(got)) != got)
                    break;
            }
            ::close(out);
        });
    }

    ~TerminalLog()
    {
        m_stop = true;
        m_copier.join();
        ::close(m_slave);
        ::close(m_master);
    }

    QString terminal() const { return m_terminal; }

private:
    int m_master;
    int m_slave = -1;
    QString m_terminal;
    std::atomic<bool> m_stop{false};
    std::thread m_copier;
};

const QString orcaLogName = QStringLiteral("orca.log");

// The texts Orca spoke, one per entry, in a piece of its log.
QStringList SpokenIn(const QByteArray &log)
{
    static const QRegularExpression spoken(QStringLiteral("SPEECH OUTPUT: '(.*)'\\s*\\{"));
    QStringList texts;
    for (const QByteArray &line : log.split('\n')) {
        const QRegularExpressionMatch match = spoken.match(QString::fromUtf8(line));
        if (match.hasMatch())
            texts << match.captured(1).trimmed();
    }
    return texts;
}

void WriteFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
}

} // namespace

class TestScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keyboardRoad_data();
    void keyboardRoad();

private:
    QString path(const QString &name) const { return m_root.filePath(name); }
    QByteArray orcaLog() const;
    // Starts `program`, its output going to a file of the same name.
    void start(QProcess &process, const QString &program, const QStringList &arguments);
    // Waits until Orca has said each of `phrases` since `from` and then
    // kept quiet for a moment; returns all it said.
    QStringList waitForSpeech(qsizetype from, const QStringList &phrases, int timeoutMs = 60'000);
    // Runs xdotool with `arguments`.
    void xdotool(const QStringList &arguments);

    QTemporaryDir m_root;
    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<TerminalLog> m_orcaLog;
    QProcessEnvironment m_environment;
    QProcess m_windowManager;
    QProcess m_orca;
    QProcess m_program;
    QString m_folder; // where the page is written
};

void TestScreenReader::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_display = std::make_unique<VirtualDisplay>();
    QVERIFY(UseAccessibilityBus(*m_display));

    // The user's folders, and speech-dispatcher speaking into a file
    // through ALSA's null device.
    QDir root(m_root.path());
    for (const char *folder : {"runtime", "config/speech-dispatcher/modules", "orca", "bin", "home/Projekt"})
        QVERIFY(root.mkpath(folder));
    QVERIFY(QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    WriteFile(path("config/speech-dispatcher/speechd.conf"),
              "AddModule \"spoken\" \"sd_generic\" \"spoken.conf\"\n"
              "DefaultModule spoken\n"
              "AudioOutputMethod \"alsa\"\n"
              "AudioALSADevice \"null\"\n");
    WriteFile(path("config/speech-dispatcher/modules/spoken.conf"),
              "GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> " + path("spoken.txt").toUtf8()
                      + "\"\nAddVoice \"en\" \"MALE1\" \"en\"\n");
    // The page is "opened" into a file, never in a real browser.
    WriteFile(path("bin/xdg-open"), "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/../opened\"\n", true);
    m_folder = path("home/Projekt");
    WriteFile(m_folder + "/a.txt", "hallo\n");
    WriteFile(m_folder + "/b.pdf", QByteArray(3000, 'x'));
    WriteFile(m_folder + "/c.html", "<p>x</p>\n");

    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert("HOME", path("home"));
    m_environment.insert("XDG_RUNTIME_DIR", path("runtime"));
    m_environment.insert("XDG_CONFIG_HOME", path("config"));
    m_environment.insert("PATH", path("bin") + ':' + m_environment.value("PATH"));
    m_environment.insert("LANG", "C.UTF-8"); // Orca's own words in English
    m_environment.remove("LANGUAGE");
    m_environment.remove("QT_QPA_PLATFORM");
    m_environment.remove("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"); // Orca switches it on

    start(m_windowManager, "openbox", {});
    m_orcaLog = std::make_unique<TerminalLog>(path(orcaLogName));
    start(m_orca, "orca", {"-u", path("orca"), "--debug-file", m_orcaLog->terminal()});
    if (!waitForSpeech(0, {"Screen reader on"}, 120'000).join(' ').contains("Screen reader on")) {
        QFile output(path("orca.out"));
        output.open(QIODevice::ReadOnly);
        CANNOT_RUN_HERE("Orca does not start; it wrote: " + output.readAll() + "\nand logged last: "
                        + orcaLog().right(3000));
    }

    const qsizetype before = orcaLog().size();
    m_program.setWorkingDirectory(path("home"));
    start(m_program, POMADUX_PROGRAM, {});
    // Orca names the window when it becomes active, but only once the
    // program is on the accessibility bus, which takes a while on a busy
    // machine: until Orca has named it, the window goes and comes back.
    const QRegularExpression frame(QStringLiteral("Pomadux [0-9.]+ frame"));
    QStringList spoken;
    for (int attempt = 0; attempt < 8 && !spoken.join(' ').contains(frame); ++attempt) {
        if (attempt > 0)
            xdotool({"search", "--name", "^Pomadux ", "windowminimize", "--sync"});
        xdotool({"search", "--sync", "--name", "^Pomadux ", "windowactivate", "--sync"});
        spoken = waitForSpeech(before, {"frame"}, 10'000);
    }
    qInfo("%s", qPrintable("start: " + spoken.join(" | ")));
    QVERIFY2(spoken.join(' ').contains(frame), qPrintable(spoken.join(" | ")));
}

void TestScreenReader::cleanupTestCase()
{
    for (QProcess *process : {&m_program, &m_orca, &m_windowManager}) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished();
        }
    }
    m_orcaLog.reset();
    m_display.reset();
}

// Orca's major version: its own words changed with 45 (Debian 13 has 48,
// Debian 12 has 43).
int OrcaMajorVersion()
{
    // As the package tells it: "orca --version" asks the accessibility bus
    // of the session first, which may keep it waiting.
    QProcess query;
    query.start("dpkg-query", {"-W", "-f=${Version}", "orca"});
    query.waitForFinished(30'000);
    return QString::fromUtf8(query.readAllStandardOutput()).section(u'.', 0, 0).toInt();
}

void TestScreenReader::keyboardRoad_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("phrases");
    QTest::addColumn<bool>("pageBlocked"); // a folder in the page's place
    QTest::addColumn<QStringList>("unsaid"); // what Orca must not say there

    // What Orca calls a button, and what it says of the window again.
    const bool newOrca = OrcaMajorVersion() >= 45;
    const QString button = newOrca ? QStringLiteral("button") : QStringLiteral("push button");
    const QString window = newOrca ? QStringLiteral("Pomadux 0.2.3") : QStringLiteral("frame");

    const QStringList none;

    QTest::newRow("to the directories")
            << "Tab" << QStringList{"Verzeichnisse", "geöffneter Ordner"} << false << none;
    QTest::newRow("to a subfolder") << "Down" << QStringList{"Projekt", "Unterordner"} << false << none;
    // The folder is read with the focus where it was: the entry, open now,
    // and the news, and nothing of the window around it again.
    QTest::newRow("open it")
            << "Right" << QStringList{"Projekt", "geöffneter Ordner", "Ordner „Projekt“ geöffnet: 3 Dateien"}
            << false << QStringList{"Pomadux", "Registerkarte Dateiauswahl", "Verzeichnisse"};
    // That the list takes several files: Orca 43 says so of the list's
    // state, and every Orca reads it in the list's description.
    const QString several = QStringLiteral("Mehrfachauswahl mit Umschalt- oder Strg-Taste");
    QTest::newRow("to the files")
            << "Tab"
            << (newOrca ? QStringList{"Dateien im Verzeichnis", several}
                        : QStringList{"Dateien im Verzeichnis", several, "multi-select"})
            << false << none;
    QTest::newRow("choose two")
            << "shift+Down" << QStringList{"b.pdf", "2 Dateien ausgewählt"} << false << none;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // The list says, through its selection, whether the file under the
    // cursor is chosen.
    if (newOrca) {
        QTest::newRow("on to a file not chosen")
                << "ctrl+Down" << QStringList{"c.html", "not selected"} << false << none;
        QTest::newRow("choose it too")
                << "ctrl+space" << QStringList{"selected", "3 Dateien ausgewählt"} << false << none;
    }
#endif
    QTest::newRow("to the volumes") << "Tab" << QStringList{"Laufwerk combo box"} << false << none;
    QTest::newRow("to alles markieren") << "Tab" << QStringList{"alles markieren " + button} << false << none;
    QTest::newRow("choose all") << "space" << QStringList{"3 Dateien ausgewählt"} << false << none;
    QTest::newRow("to the chosen files")
            << "Tab" << QStringList{"Ausgewählte Dateien: 3 Dateien"} << false << none;
    QTest::newRow("to Go!") << "Tab" << QStringList{"Go! " + button} << false << none;
    QTest::newRow("Go!")
            << "space" << QStringList{"index.html geschrieben: 3 Dateien in %1"} << false << none;
    QTest::newRow("to the code")
            << "ctrl+Tab"
            << (newOrca ? QStringList{"Registerkarte HTML-Code page tab", several}
                        : QStringList{"Registerkarte HTML-Code page tab", several, "multi-select"})
            << false << none;
    QTest::newRow("a line of code") << "Down" << QStringList{"<html>"} << false << none;
    QTest::newRow("the next line") << "Down" << QStringList{"<head>"} << false << none;
    QTest::newRow("back to Go!") << "ctrl+Tab" << QStringList{"Go! " + button} << false << none;
    QTest::newRow("Go! fails")
            << "space" << QStringList{"alert", "Datei index.html kann nicht erstellt werden"} << true << none;
    QTest::newRow("the error box closed") << "Return" << QStringList{window} << false << none;
}

void TestScreenReader::keyboardRoad()
{
    QFETCH(QString, keys);
    QFETCH(QStringList, phrases);
    QFETCH(bool, pageBlocked);
    QFETCH(QStringList, unsaid);
    for (QString &phrase : phrases)
        phrase = phrase.arg(m_folder);
    if (pageBlocked) {
        QVERIFY(QFile::remove(m_folder + "/index.html"));
        QVERIFY(QDir(m_folder).mkdir("index.html"));
    }

    const qsizetype before = orcaLog().size();
    xdotool({"key", "--clearmodifiers", keys});
    const QStringList spoken = waitForSpeech(before, phrases);

    qInfo("%s", qPrintable(keys + ": " + spoken.join(" | ")));
    for (const QString &phrase : std::as_const(phrases))
        QVERIFY2(spoken.join(' ').contains(phrase), qPrintable(phrase + " not in: " + spoken.join(" | ")));
    for (const QString &phrase : std::as_const(unsaid))
        QVERIFY2(!spoken.join(' ').contains(phrase), qPrintable(phrase + " said in: " + spoken.join(" | ")));
}

QByteArray TestScreenReader::orcaLog() const
{
    QFile log(path(orcaLogName));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

void TestScreenReader::start(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProcessEnvironment(m_environment);
    EndWithThisProgram(process);
    process.setStandardOutputFile(path(QFileInfo(program).fileName() + ".out"));
    process.setStandardErrorFile(path(QFileInfo(program).fileName() + ".out"), QIODevice::Append);
    process.start(program, arguments);
    QVERIFY2(process.waitForStarted(), qPrintable(program));
}

void TestScreenReader::xdotool(const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(m_environment);
    EndWithThisProgram(xdotool);
    xdotool.start("xdotool", arguments);
    QVERIFY2(xdotool.waitForFinished(30'000), qPrintable(arguments.join(' ')));
}

QStringList TestScreenReader::waitForSpeech(qsizetype from, const QStringList &phrases, int timeoutMs)
{
    QStringList spoken;
    qsizetype lastSize = -1;
    QElapsedTimer sinceChange;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        const QByteArray log = orcaLog();
        if (log.size() != lastSize) {
            lastSize = log.size();
            sinceChange.start();
            spoken = SpokenIn(log.mid(from));
        }
        const QString all = spoken.join(' ');
        const bool heard = std::all_of(phrases.cbegin(), phrases.cend(),
                                       [&](const QString &phrase) { return all.contains(phrase); });
        if (heard && sinceChange.elapsed() > 1000)
            break;
        QTest::qWait(100);
    }
    return spoken;
}

// Orca runs once per user: where the user's own runs, ours would not start,
// and must not replace it.
static bool NoOtherOrca()
{
    QProcess otherOrca;
    otherOrca.start("pgrep", {"-u", QString::number(getuid()), "-x", "orca"});
    if (otherOrca.waitForFinished(10'000) && otherOrca.exitStatus() == QProcess::NormalExit
        && otherOrca.exitCode() == 0) {
        std::fprintf(stderr, "Orca runs already for this user (%s)%s\n",
                     otherOrca.readAll().simplified().constData(), UnderCi() ? "" : ": skipped");
        return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    return RunTestInsideAccessibilitySession<TestScreenReader>(
            argc, argv, {"orca", "speech-dispatcher", "openbox", "xdotool", "pgrep"}, NoOtherOrca);
}

#include "tst_screenreader.moc"
