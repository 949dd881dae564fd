// The page in a directory that others may write to: someone plants
// "index.html" as a symbolic link to a file of the person who later presses
// "Go!". The page must land in the directory itself, never in the link's
// target. Played out as two real users, an attacker and a victim (unused
// uids, no accounts), with the kernel's protection of links in sticky
// directories both off and on. Or someone plants links among the files, to
// a private file and folder of the person: the page must not publish them,
// not even a size, whether they are there when the folder is read or are
// swapped in for a chosen file just before "Go!".

#include "cannotrunhere.h"
#include "formdriver.h"
#include "indexpage.h"
#include "scratchdirectory.h"
#include "otheruser.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray victimsSettings = "alias ls='ls --color'\n";
const char protectedSymlinks[] = "/proc/sys/fs/protected_symlinks";

// Every entry below `directory` with its type, size and content, links
// not followed: what "nothing changed" compares.
QStringList Inventory(const std::filesystem::path &directory)
{
    QStringList entries;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(directory)) {
        QString line = QString::fromStdString(entry.path().native());
        if (entry.is_symlink())
            line += " -> " + QString::fromStdString(std::filesystem::read_symlink(entry).native());
        else if (entry.is_regular_file()) {
            std::ifstream file(entry.path(), std::ios::binary);
            line += " = " + QString::fromStdString({std::istreambuf_iterator<char>(file), {}});
        }
        entries << line;
    }
    entries.sort();
    return entries;
}

void WriteFile(const std::filesystem::path &path, const QByteArray &content)
{
    std::ofstream(path, std::ios::binary) << content.toStdString();
}

// Sets fs.protected_symlinks while it lives, where it can be set.
class ProtectedSymlinks
{
public:
    explicit ProtectedSymlinks(bool on)
    {
        std::ifstream(protectedSymlinks) >> m_previous;
        m_set = Write(on ? 1 : 0);
    }
    ~ProtectedSymlinks()
    {
        if (m_set)
            Write(m_previous);
    }
    bool isSet() const { return m_set; }

private:
    static bool Write(int value)
    {
        std::ofstream file(protectedSymlinks);
        file << value;
        file.flush();
        return file.good();
    }
    int m_previous = 0;
    bool m_set = false;
};

} // namespace

class TestPlantedLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void plantedLinkIsNeverFollowed_data();
    void plantedLinkIsNeverFollowed();
    void plantedLinksAmongTheFilesPublishNothing();
    void walkingUpThroughALinkSwappedMeanwhile();

private:
    UserIdentity m_victim;
    UserIdentity m_attacker;
    std::filesystem::path m_base;
};

void TestPlantedLinks::initTestCase()
{
    if (::geteuid() != 0)
        CANNOT_RUN_HERE("acting as two users needs root");
    const gid_t team = UnusedGid(64000);
    m_victim = {UnusedUid(64000), team, {team}};
    m_attacker = {UnusedUid(m_victim.uid + 1), UnusedGid(team + 1), {team}};
}

void TestPlantedLinks::init()
{
    std::string base = (std::filesystem::temp_directory_path() / "pomadux-planted-XXXXXX").native();
    QVERIFY(::mkdtemp(base.data()));
    QCOMPARE(::chmod(base.c_str(), 0755), 0);
    m_base = base;
}

void TestPlantedLinks::cleanup()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_base, ignored);
}

void TestPlantedLinks::plantedLinkIsNeverFollowed_data()
{
    QTest::addColumn<QString>("directoryKind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("protectedLinks");

    for (const bool protectedLinks : {false, true}) {
        for (const char *kind : {"sticky, like /tmp", "sticky, the victim's", "group-writable"}) {
            for (const char *target : {".bashrc", ".ssh/authorized_keys"}) {
                QTest::addRow("%s, link to %s, protected_symlinks=%d", kind, target, protectedLinks)
                        << kind << target << protectedLinks;
            }
        }
    }
}

void TestPlantedLinks::plantedLinkIsNeverFollowed()
{
    QFETCH(QString, directoryKind);
    QFETCH(QString, target);
    QFETCH(bool, protectedLinks);

    const ProtectedSymlinks protection(protectedLinks);
    if (!protection.isSet())
        CANNOT_RUN_HERE("fs.protected_symlinks cannot be set here (needs root and a writable /proc/sys)");

    // The victim's home: settings and a key directory without keys yet.
    const std::filesystem::path home = m_base / "victim";
    std::filesystem::create_directories(home / ".ssh");
    WriteFile(home / ".bashrc", victimsSettings);
    for (const char *path : {"", "/.ssh", "/.bashrc"})
        QCOMPARE(::chown((home.native() + path).c_str(), m_victim.uid, m_victim.gid), 0);
    QCOMPARE(::chmod((home / ".ssh").c_str(), 0700), 0);

    // The shared directory with two files to link.
    const std::filesystem::path shared = m_base / "shared";
    std::filesystem::create_directory(shared);
    WriteFile(shared / "a.txt", QByteArray(100, 'a'));
    WriteFile(shared / "b.txt", QByteArray(3000, 'b'));
    if (directoryKind == "sticky, like /tmp") {
        QCOMPARE(::chmod(shared.c_str(), 01777), 0);
    } else if (directoryKind == "sticky, the victim's") {
        QCOMPARE(::chown(shared.c_str(), m_victim.uid, m_victim.gid), 0);
        QCOMPARE(::chmod(shared.c_str(), 01777), 0);
    } else {
        QCOMPARE(::chown(shared.c_str(), 0, m_victim.groups.first()), 0);
        QCOMPARE(::chmod(shared.c_str(), 02775), 0);
    }

    // The attacker plants the link, as a shell would.
    const QString link = QString::fromStdString((shared / "index.html").native());
    const QString targetPath = QString::fromStdString((home / target.toStdString()).native());
    QCOMPARE(RunCommandAs(m_attacker, {"ln", "-s", targetPath, link}), 0);
    const QStringList homeBefore = Inventory(home);

    // The victim comes by and presses "Go!".
    const int victim = RunThisProgramAs(m_victim, {"--press-go-in", QString::fromStdString(shared.native())});

    QCOMPARE(Inventory(home), homeBefore); // nothing changed, nothing new
    QCOMPARE(QByteArray::fromStdString(
                     (std::ostringstream() << std::ifstream(home / ".bashrc").rdbuf()).str()),
             victimsSettings);
    QVERIFY(!std::filesystem::exists(std::filesystem::symlink_status(home / ".ssh/authorized_keys")));

    struct stat page {};
    QCOMPARE(::lstat(link.toLocal8Bit().constData(), &page), 0);
    if (directoryKind == "sticky, like /tmp") {
        // Only its owner may remove the attacker's link: the page cannot be
        // written, and the victim is told so.
        QCOMPARE(victim, PageRefused);
        QVERIFY(S_ISLNK(page.st_mode));
    } else {
        QCOMPARE(victim, PageWritten);
        QVERIFY(S_ISREG(page.st_mode));
        QCOMPARE(page.st_uid, m_victim.uid);
        PageLines expected;
        BuildIndexPage(QString::fromUtf8("Seitenüberschrift"), "", {"a.txt", "b.txt"}, {100, 3000},
                       expected);
        std::ifstream file(shared / "index.html", std::ios::binary);
        QCOMPARE(QByteArray::fromStdString({std::istreambuf_iterator<char>(file), {}}),
                 expected.fileBytes());
    }
    // Nothing but the files and the page: no temporary file left behind.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(shared), {}), 3);
}

// The person runs the window as root here, as the tests do; the planter
// is another uid, and his links lead to the person's private files.
void TestPlantedLinks::plantedLinksAmongTheFilesPublishNothing()
{
    const std::filesystem::path privateFolder = m_base / "private";
    std::filesystem::create_directory(privateFolder);
    QCOMPARE(::chmod(privateFolder.c_str(), 0700), 0);
    WriteFile(privateFolder / "secret", QByteArray(50'000, 's'));
    const std::filesystem::path shared = m_base / "shared";
    std::filesystem::create_directory(shared);
    QCOMPARE(::chmod(shared.c_str(), 0777), 0);
    WriteFile(shared / "a.txt", QByteArray(100, 'a'));
    WriteFile(shared / "b.txt", QByteArray(3000, 'b'));
    // The person's own link to his own file is his to publish.
    std::filesystem::create_symlink(privateFolder / "secret", shared / "mine");
    const auto plant = [&](const std::filesystem::path &target, const char *name) {
        const std::filesystem::path link = shared / name;
        std::filesystem::remove(link);
        std::filesystem::create_symlink(target, link);
        QCOMPARE(::lchown(link.c_str(), m_attacker.uid, m_attacker.gid), 0);
    };
    plant(privateFolder / "secret", "k");
    plant(privateFolder, "folder of secrets");

    FormDriver driver(QByteArray::fromStdString(shared.native()));
    QCOMPARE(driver.shown("files"), QStringList({"a.txt", "b.txt", "mine"}));
    QVERIFY(!driver.shown("dir").contains("folder of secrets"));
    driver.click("Button1");
    driver.click("go");
    QCOMPARE(driver.errors, QStringList());
    PageLines expected;
    BuildIndexPage(QString::fromUtf8("Seitenüberschrift"), "", {"a.txt", "b.txt", "mine"},
                   {100, 3000, 50'000}, expected);
    const QByteArray page = expected.fileBytes();
    QCOMPARE(ReadWholeFile(QByteArray::fromStdString((shared / "index.html").native())), page);

    // Chosen as a file, swapped for a planted link before "Go!".
    plant(privateFolder / "secret", "b.txt");
    driver.click("go");
    QCOMPARE(driver.errors,
             QStringList(QString::fromUtf8("„b.txt“ in „%1“ ist ein symbolischer Link, dem Pomadux "
                                           "nicht folgt: er oder ein Link auf seinem Weg gehört weder "
                                           "Ihnen noch dem Besitzer dessen, worauf er zeigt.")
                                 .arg(QString::fromStdString(shared.native()))));
    QCOMPARE(ReadWholeFile(QByteArray::fromStdString((shared / "index.html").native())), page);
    QCOMPARE(driver.opened.size(), 1);
}

// The person enters the planter's folder through the planter's link, which
// is his to follow, and a folder below it; the planter then points the
// link at the person's private folder. Going up by the link's name must not
// show, nor write a page into, the private folder.
void TestPlantedLinks::walkingUpThroughALinkSwappedMeanwhile()
{
    const std::filesystem::path privateFolder = m_base / "private";
    std::filesystem::create_directory(privateFolder);
    QCOMPARE(::chmod(privateFolder.c_str(), 0700), 0);
    WriteFile(privateFolder / "salaries.ods", QByteArray(50'000, 's'));
    const std::filesystem::path planters = m_base / "planter's";
    std::filesystem::create_directories(planters / "inner");
    WriteFile(planters / "his.txt", "his");
    for (const auto &path : {planters, planters / "inner", planters / "his.txt"})
        QCOMPARE(::chown(path.c_str(), m_attacker.uid, m_attacker.gid), 0);
    const std::filesystem::path shared = m_base / "shared";
    std::filesystem::create_directory(shared);
    QCOMPARE(::chmod(shared.c_str(), 0777), 0);
    const std::filesystem::path link = shared / "his folder";
    std::filesystem::create_symlink(planters, link);
    QCOMPARE(::lchown(link.c_str(), m_attacker.uid, m_attacker.gid), 0);

    FormDriver driver(QByteArray::fromStdString(shared.native()));
    driver.doubleClickRow("dir", int(driver.shown("dir").indexOf("his folder")));
    QCOMPARE(driver.shown("files"), QStringList{"his.txt"});
    driver.doubleClickRow("dir", int(driver.shown("dir").indexOf("inner")));
    QCOMPARE(driver.errors, QStringList());

    std::filesystem::remove(link);
    std::filesystem::create_symlink(privateFolder, link);
    QCOMPARE(::lchown(link.c_str(), m_attacker.uid, m_attacker.gid), 0);
    QTest::keyClick(driver.child("dir"), Qt::Key_Backspace);
    driver.settle();

    QCOMPARE(driver.errors,
             QStringList(QString::fromUtf8("„his folder“ in „%1“ ist ein symbolischer Link, dem Pomadux "
                                           "nicht folgt: er oder ein Link auf seinem Weg gehört weder "
                                           "Ihnen noch dem Besitzer dessen, worauf er zeigt.")
                                 .arg(QString::fromStdString(shared.native()))));
    QVERIFY(!driver.shown("files").contains("salaries.ods"));
    driver.click("Button1");
    driver.click("go");
    QVERIFY(!std::filesystem::exists(privateFolder / "index.html"));
}

int main(int argc, char **argv)
{
    return RunTestsOrPressGo<TestPlantedLinks>(argc, argv);
}

#include "tst_plantedlinks.moc"
