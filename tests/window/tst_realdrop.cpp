// A drop as a person makes one: another program's window (a drag source of
// our own, as a file manager drags) starts a real XDND drag of folders and
// files, and the real pointer, moved and released by XTest (xdotool),
// carries it onto the Pomadux window on an X display with a window manager.
// A folder dropped is opened, which the program's working directory tells;
// a file dropped opens its folder with it chosen, which Enter ("Go!", the
// default button) proves: the page written links exactly the files dropped.

#include "desktopsession.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

const QString pomaduxTitle = QStringLiteral("^Pomadux ");
const QString sourceTitle = QStringLiteral("^drag source$");

struct Geometry
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    QStringList center() const { return {QString::number(x + width / 2), QString::number(y + height / 2)}; }
};

// What `xdotool getwindowgeometry --shell` tells.
std::optional<Geometry> GeometryFrom(const std::optional<QByteArray> &told)
{
    if (!told)
        return std::nullopt;
    Geometry geometry;
    for (const QByteArray &line : told->split('\n')) {
        const int value = line.mid(line.indexOf('=') + 1).toInt();
        if (line.startsWith("X="))
            geometry.x = value;
        else if (line.startsWith("Y="))
            geometry.y = value;
        else if (line.startsWith("WIDTH="))
            geometry.width = value;
        else if (line.startsWith("HEIGHT="))
            geometry.height = value;
    }
    return geometry.width > 0 && geometry.height > 0 ? std::optional(geometry) : std::nullopt;
}

bool Overlap(const Geometry &a, const Geometry &b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

} // namespace

class TestRealDrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void drops_data();
    void drops();

private:
    QByteArray at(const QByteArray &relative) const { return m_session->path(m_case + '/' + relative); }
    QByteArray sourceSaid() const { return BytesOrNone(m_session->path(m_case + "-source.out")); }
    // Waits until the drag source has said `line`.
    bool waitForSource(const QByteArray &line, int timeoutMs = 30'000) const;
    std::optional<Geometry> geometryOf(const QByteArray &window) const;
    // Drags `paths` from the window of `source`, started here, onto the
    // middle of `target` and drops them there.
    void drag(QProcess &source, const QList<QByteArray> &paths, const QByteArray &target);

    std::unique_ptr<DesktopSession> m_session;
    QByteArray m_case; // this case's folder in the session's
    int m_cases = 0;
};

void TestRealDrop::initTestCase()
{
    m_session = std::make_unique<DesktopSession>();
    if (!m_session->trouble().isEmpty())
        CANNOT_RUN_HERE(m_session->trouble());
}

void TestRealDrop::cleanupTestCase()
{
    m_session.reset();
}

void TestRealDrop::init()
{
    m_case = "case" + QByteArray::number(++m_cases);
    MakeDirectory(m_session->path(m_case));
    for (const char *folder : {"start", "fotos", "Fotos 2026", "other"})
        MakeDirectory(at(folder));
    MakeFile(at("start/s.txt"), 10);
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "Pr\xE4sentation.pdf"})
        MakeFile(at(QByteArray("fotos/") + name), 2048);
    MakeFile(at("other/x.txt"), 10);
    QFile::remove(QFile::decodeName(m_session->path("opened")));
}

bool TestRealDrop::waitForSource(const QByteArray &line, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return sourceSaid().split('\n').contains(line); }, timeoutMs);
}

std::optional<Geometry> TestRealDrop::geometryOf(const QByteArray &window) const
{
    return GeometryFrom(m_session->xdotool({"getwindowgeometry", "--shell", QString::fromLatin1(window)}));
}

void TestRealDrop::drag(QProcess &source, const QList<QByteArray> &paths, const QByteArray &target)
{
    QVERIFY(m_session->start(source, QList<QByteArray>{DRAGSOURCE_PROGRAM} + paths, m_case + "-source.out"));
    const QByteArray window = m_session->waitForWindow(sourceTitle);
    QVERIFY2(!window.isEmpty(), sourceSaid().constData());
    // Away from the window it drags onto, as the file manager is beside it.
    const std::optional<Geometry> onto = geometryOf(target);
    QVERIFY(onto);
    QVERIFY(m_session->xdotool({"windowmove", "--sync", QString::fromLatin1(window), "1020", "840"}));
    const std::optional<Geometry> from = geometryOf(window);
    QVERIFY(from);
    QVERIFY2(!Overlap(*from, *onto), "the drag source lies on the window");

    QVERIFY(m_session->xdotool(QStringList{"mousemove", "--sync"} + from->center()));
    QVERIFY(m_session->xdotool({"mousedown", "1"}));
    QVERIFY2(waitForSource("dragging"), sourceSaid().constData());
    // The drag tells the window under the pointer where it is at each
    // motion; the button is released once the window said it takes the
    // drop, as a person's hand waits for the cursor to show it.
    bool taken = false;
    for (int step = 0; step < 20 && !taken; ++step) {
        const QStringList to{QString::number(onto->x + onto->width / 2 + step % 3),
                             QString::number(onto->y + onto->height / 2)};
        QVERIFY(m_session->xdotool(QStringList{"mousemove", "--sync"} + to));
        taken = waitForSource("action copy", 2000);
    }
    QVERIFY(m_session->xdotool({"mouseup", "1"}));
    QVERIFY2(taken, sourceSaid().constData());
    QVERIFY2(waitForSource("ended copy"), sourceSaid().constData());
}

void TestRealDrop::drops_data()
{
    QTest::addColumn<QList<QByteArray>>("dropped"); // in this case's folder
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QList<QByteArray>>("linked"); // by the page "Go!" writes; none: not pressed

    QTest::newRow("a folder") << QList<QByteArray>{"fotos"} << QByteArray("fotos") << QList<QByteArray>();
    QTest::newRow("a folder whose name has a space")
            << QList<QByteArray>{"Fotos 2026"} << QByteArray("Fotos 2026") << QList<QByteArray>();
    QTest::newRow("a file: its folder, the file chosen")
            << QList<QByteArray>{"fotos/c.jpg"} << QByteArray("fotos") << QList<QByteArray>{"c.jpg"};
    QTest::newRow("files of a folder, in the list's order; one of another folder left out")
            << QList<QByteArray>{"fotos/c.jpg", "other/x.txt", "fotos/a.jpg"} << QByteArray("fotos")
            << QList<QByteArray>{"a.jpg", "c.jpg"};
    QTest::newRow("a file whose name is not UTF-8")
            << QList<QByteArray>{"fotos/Pr\xE4sentation.pdf"} << QByteArray("fotos")
            << QList<QByteArray>{"Pr\xE4sentation.pdf"};
}

void TestRealDrop::drops()
{
    QFETCH(QList<QByteArray>, dropped);
    QFETCH(QByteArray, shown);
    QFETCH(QList<QByteArray>, linked);

    QProcess program;
    QProcess source; // kept until the window has taken the names from it
    const auto ended = qScopeGuard([&] {
        for (QProcess *process : {&source, &program}) {
            process->terminate();
            if (!process->waitForFinished(10'000)) {
                process->kill();
                process->waitForFinished();
            }
        }
        QVERIFY(m_session->waitUntilNoWindow(pomaduxTitle));
        QVERIFY(m_session->waitUntilNoWindow(sourceTitle));
    });
    QVERIFY(m_session->start(program, {POMADUX_PROGRAM, at("start")}, m_case + "-pomadux.out"));
    const pid_t pid = pid_t(program.processId());
    const QByteArray window = m_session->waitForWindow(pomaduxTitle);
    QVERIFY(!window.isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return WorkingDirectoryOf(pid) == at("start"); }, 30'000));

    QList<QByteArray> paths;
    for (const QByteArray &name : std::as_const(dropped))
        paths << at(name);
    drag(source, paths, window);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(QTest::qWaitFor([&] { return WorkingDirectoryOf(pid) == at(shown); }, 30'000),
             WorkingDirectoryOf(pid).constData());
    if (linked.isEmpty())
        return;

    // Enter presses "Go!" once the window has the keyboard back from the
    // drag source, which the click gave it.
    QVERIFY(m_session->activate(window));
    QVERIFY(m_session->xdotool({"key", "Return"}));
    QVERIFY2(QTest::qWaitFor([&] { return m_session->opened() != "none"; }, 30'000),
             BytesOrNone(m_session->path(m_case + "-pomadux.out")).constData());
    const QByteArray opened = m_session->opened();
    QVERIFY2(opened.trimmed().endsWith("/index.html"), opened.constData());

    // Exactly the page of those files, as the command line writes it for
    // them with the window's texts.
    const std::optional<QByteArray> expected = m_session->run(
            QList<QByteArray>{POMADUX_PROGRAM, "--write", at(shown), "--headline", "Seitenüberschrift", "--print"}
                    + linked,
            m_case + "-print.out", m_session->environment());
    QVERIFY(expected);
    const QByteArray page = ReadWholeFile(at(shown + "/index.html"));
    QCOMPARE(page, *expected);
    QCOMPARE(page.count("<a href="), linked.size());
}

int main(int argc, char **argv)
{
    return RunTestInsideAccessibilitySession<TestRealDrop>(argc, argv, {"openbox", "xdotool"});
}

#include "tst_realdrop.moc"
