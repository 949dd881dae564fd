// What an entry of a shared folder is, where its symbolic links belong to
// other users: a link is followed only where the person running owns it or
// its owner owns what it leads to, judged link by link, those met as
// folders on the way included. The links are made by root and given to
// two unused uids, Anna and Bert; the test itself, as root, is the person
// running, and a copy of it runs as Anna to see her own links followed.
// Needs root to give links away; under CI it fails where it cannot.

#include "cannotrunhere.h"
#include "folderentry.h"
#include "otheruser.h"
#include "scratchdirectory.h"

#include <QScopeGuard>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Type = FolderEntry::Type;

QByteArray TypeName(Type type)
{
    switch (type) {
    case Type::None: return "none";
    case Type::File: return "file";
    case Type::Folder: return "folder";
    case Type::Other: return "other";
    case Type::LinkNotFollowed: return "not followed";
    }
    return "?";
}

// What a look gives, as one line to compare: "file 300, link".
QByteArray Described(const FolderEntry &entry)
{
    QByteArray line = TypeName(entry.type);
    if (entry.type == Type::File)
        line += ' ' + QByteArray::number(entry.size);
    if (entry.link)
        line += ", link";
    return line;
}

void GiveTo(const QByteArray &name, uid_t owner)
{
    if (::lchown(name.constData(), owner, owner) != 0)
        qFatal("cannot give %s away", name.constData());
}

void MakeFileOf(const QByteArray &name, qint64 size, uid_t owner)
{
    MakeFile(name, size);
    GiveTo(name, owner);
}

void MakeLinkOf(const QByteArray &target, const QByteArray &name, uid_t owner)
{
    MakeSymlink(target, name);
    GiveTo(name, owner);
}

// What a copy of this test, run as Anna, must see: her links followed
// wherever they lead, root's link to Bert's file and Bert's to hers not.
const QList<std::pair<QByteArray, QByteArray>> seenByAnna{
        {"anna's link to bert's file", "file 300, link"},
        {"anna's link to ours", "file 100, link"},
        {"our link to bert's file", "not followed, link"},
        {"bert's link to anna's file", "not followed, link"},
        {"our link", "file 100, link"},
};

// Returns 0 where Anna sees all as she must; says what she does not.
int LookAsAnna(const char *folder)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 2;
    int wrong = 0;
    for (const auto &[name, seen] : seenByAnna) {
        const QByteArray looked = Described(LookAtEntry(fd, name));
        if (looked != seen) {
            std::fprintf(stderr, "%s: %s, not %s\n", name.constData(), looked.constData(), seen.constData());
            ++wrong;
        }
    }
    return wrong == 0 ? 0 : 1;
}

} // namespace

class TestFolderEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void entry_data();
    void entry();
    void folderFrom_data();
    void folderFrom();
    void asTheLinksOwner();

private:
    std::unique_ptr<ScratchDirectory> m_scratch;
    std::unique_ptr<HeldFolder> m_folder;
    UserIdentity m_anna;
    UserIdentity m_bert;
};

void TestFolderEntry::initTestCase()
{
    if (::geteuid() != 0)
        CANNOT_RUN_HERE("links of other users need root to make");
    const uid_t anna = UnusedUid(64500);
    const uid_t bert = UnusedUid(anna + 1);
    m_anna = {anna, anna, {}};
    m_bert = {bert, bert, {}};
    m_scratch = std::make_unique<ScratchDirectory>();
    // Anna, running, must reach the folder.
    QCOMPARE(::chmod(m_scratch->path().constData(), 0755), 0);

    MakeFileOf("our file", 100, 0);
    MakeFileOf("anna's file", 200, anna);
    MakeFileOf("bert's file", 300, bert);
    MakeDirectory("anna's folder");
    GiveTo("anna's folder", anna);
    MakeFileOf("anna's folder/inner", 400, anna);
    MakeDirectory("bert's folder");
    GiveTo("bert's folder", bert);
    QCOMPARE(::chmod("bert's folder", 0700), 0);
    MakeFileOf("bert's folder/secret", 500, bert);
    MakeFifo("fifo");
    GiveTo("fifo", anna);

    MakeLinkOf("our file", "our link", 0);
    MakeLinkOf("bert's file", "our link to bert's file", 0);
    MakeLinkOf("anna's file", "anna's link to her file", anna);
    MakeLinkOf("bert's file", "anna's link to bert's file", anna);
    MakeLinkOf("our file", "anna's link to ours", anna);
    MakeLinkOf("anna's file", "bert's link to anna's file", bert);
    MakeLinkOf("anna's folder", "anna's link to her folder", anna);
    MakeLinkOf("anna's folder/inner", "anna's link into her folder", anna);
    MakeLinkOf("anna's folder/../anna's file", "anna's link by way of ..", anna);
    MakeLinkOf(m_scratch->path() + "/anna's folder/inner", "anna's absolute link", anna);
    MakeLinkOf("bert's folder", "anna's link to bert's folder", anna);
    MakeLinkOf("anna's link to her file", "anna's link to her own link", anna);
    MakeLinkOf("anna's link to bert's file", "anna's link to her link to bert's", anna);
    // Bert owns what the chain ends in, but the link on the way is Anna's.
    MakeLinkOf("anna's link to bert's file", "bert's link through anna's", bert);
    MakeLinkOf("anna's link to bert's folder/secret", "our link through anna's folder link", 0);
    MakeLinkOf("anna's link to her folder/inner", "our link through anna's good folder link", 0);
    MakeLinkOf("fifo", "anna's link to her fifo", anna);
    MakeLinkOf("gone", "dangling", anna);
    MakeLinkOf("loop", "loop", 0);
    MakeLinkOf("our file/", "link to a file as a folder", 0);
    // Anna may not list our private folder: her links must not tell her
    // which names it holds, by leading through them to her own file.
    MakeDirectory("our private folder");
    QCOMPARE(::chmod("our private folder", 0700), 0);
    MakeDirectory("our private folder/taxes");
    MakeDirectory("our open folder");
    QCOMPARE(::chmod("our open folder", 0755), 0);
    MakeLinkOf("our private folder/taxes/../../anna's file", "anna's probe of a name that is there", anna);
    MakeLinkOf("our private folder/salaries/../../anna's file", "anna's probe of a name that is not", anna);
    MakeLinkOf("our open folder/../anna's file", "anna's link through our open folder", anna);
    MakeLinkOf("our private folder/../our file", "our link through our private folder", 0);
    // Long ways: "." costs nothing; "x/.." a step each, and a chain of
    // such links past any path's length is given up.
    MakeLinkOf(QByteArray("./").repeated(2000) + "our file", "our link of two thousand dots", 0);
    MakeDirectory("d");
    GiveTo("d", anna);
    const QByteArray upAndDown = QByteArray("d/../").repeated(300); // 600 steps
    MakeLinkOf(upAndDown + "anna's file", "anna's long way", anna);
    MakeLinkOf(upAndDown + "anna's long way", "anna's way past any real one", anna);
    m_folder = std::make_unique<HeldFolder>();
}

void TestFolderEntry::cleanupTestCase()
{
    m_folder.reset();
    m_scratch.reset();
}

void TestFolderEntry::entry_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("seen");

    QTest::newRow("a file") << QByteArray("our file") << QByteArray("file 100");
    QTest::newRow("another user's file") << QByteArray("bert's file") << QByteArray("file 300");
    QTest::newRow("a folder") << QByteArray("anna's folder") << QByteArray("folder");
    QTest::newRow("a FIFO") << QByteArray("fifo") << QByteArray("other");
    QTest::newRow("missing") << QByteArray("missing") << QByteArray("none");
    QTest::newRow("a slash leaves no folder") << QByteArray("anna's folder/inner") << QByteArray("none");
    QTest::newRow("a NUL shortens no name") << QByteArray("our file\0x", 10) << QByteArray("none");
    QTest::newRow("our link") << QByteArray("our link") << QByteArray("file 100, link");
    QTest::newRow("our link to another user's file")
            << QByteArray("our link to bert's file") << QByteArray("file 300, link");
    QTest::newRow("her link to her file") << QByteArray("anna's link to her file")
                                          << QByteArray("file 200, link");
    QTest::newRow("her link to his file") << QByteArray("anna's link to bert's file")
                                          << QByteArray("not followed, link");
    QTest::newRow("her link to our file") << QByteArray("anna's link to ours")
                                          << QByteArray("not followed, link");
    QTest::newRow("his link to her file") << QByteArray("bert's link to anna's file")
                                          << QByteArray("not followed, link");
    QTest::newRow("her link to her folder") << QByteArray("anna's link to her folder")
                                            << QByteArray("folder, link");
    QTest::newRow("her link into her folder") << QByteArray("anna's link into her folder")
                                              << QByteArray("file 400, link");
    QTest::newRow("her link by way of ..") << QByteArray("anna's link by way of ..")
                                           << QByteArray("file 200, link");
    QTest::newRow("her absolute link") << QByteArray("anna's absolute link")
                                       << QByteArray("file 400, link");
    QTest::newRow("her link to his folder") << QByteArray("anna's link to bert's folder")
                                            << QByteArray("not followed, link");
    QTest::newRow("her link to her own link") << QByteArray("anna's link to her own link")
                                              << QByteArray("file 200, link");
    QTest::newRow("her link to her link to his file")
            << QByteArray("anna's link to her link to bert's") << QByteArray("not followed, link");
    QTest::newRow("his link through her link to his file")
            << QByteArray("bert's link through anna's") << QByteArray("not followed, link");
    QTest::newRow("our link through her link to his folder")
            << QByteArray("our link through anna's folder link") << QByteArray("not followed, link");
    QTest::newRow("our link through her link to her folder")
            << QByteArray("our link through anna's good folder link") << QByteArray("file 400, link");
    QTest::newRow("her link to her FIFO") << QByteArray("anna's link to her fifo")
                                          << QByteArray("other, link");
    QTest::newRow("dangling") << QByteArray("dangling") << QByteArray("none, link");
    QTest::newRow("a loop") << QByteArray("loop") << QByteArray("none, link");
    QTest::newRow("a file taken for a folder") << QByteArray("link to a file as a folder")
                                               << QByteArray("none, link");
    QTest::newRow("her probe of a name our private folder holds")
            << QByteArray("anna's probe of a name that is there") << QByteArray("not followed, link");
    QTest::newRow("her probe of a name it does not hold: the same")
            << QByteArray("anna's probe of a name that is not") << QByteArray("not followed, link");
    QTest::newRow("her link through a folder anybody may pass")
            << QByteArray("anna's link through our open folder") << QByteArray("file 200, link");
    QTest::newRow("our link through our private folder")
            << QByteArray("our link through our private folder") << QByteArray("file 100, link");
    QTest::newRow("two thousand dots") << QByteArray("our link of two thousand dots")
                                       << QByteArray("file 100, link");
    QTest::newRow("a long way") << QByteArray("anna's long way") << QByteArray("file 200, link");
    QTest::newRow("a way longer than any real one, given up")
            << QByteArray("anna's way past any real one") << QByteArray("none, link");
}

void TestFolderEntry::entry()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, seen);
    QCOMPARE(Described(LookAtEntry(m_folder->fd(), name)), seen);
}

void TestFolderEntry::folderFrom_data()
{
    QTest::addColumn<QByteArray>("relative");
    QTest::addColumn<QByteArray>("opened"); // "inner": the folder holding "inner"; "this"; or what failed
    QTest::newRow("a folder") << QByteArray("anna's folder") << QByteArray("inner");
    QTest::newRow("her link to her folder") << QByteArray("anna's link to her folder") << QByteArray("inner");
    QTest::newRow("below, then up again") << QByteArray("anna's link to her folder/..") << QByteArray("this");
    QTest::newRow("itself") << QByteArray(".") << QByteArray("this");
    QTest::newRow("her link to his folder") << QByteArray("anna's link to bert's folder")
                                            << QByteArray("not followed");
    QTest::newRow("through her link to his folder")
            << QByteArray("anna's link to bert's folder/..") << QByteArray("not followed");
    QTest::newRow("a file") << QByteArray("our file") << QByteArray("not a folder");
    QTest::newRow("missing") << QByteArray("missing") << QByteArray("missing");
}

void TestFolderEntry::folderFrom()
{
    QFETCH(QByteArray, relative);
    QFETCH(QByteArray, opened);
    const OpenedFolder folder = OpenFolderFrom(m_folder->fd(), relative);
    const auto closeFolder = qScopeGuard([&folder] {
        if (folder.fd >= 0)
            ::close(folder.fd);
    });
    QByteArray seen;
    struct stat status {};
    if (folder.linkNotFollowed)
        seen = "not followed";
    else if (folder.fd < 0)
        seen = folder.error == ENOTDIR ? "not a folder" : folder.error == ENOENT ? "missing" : "failed";
    else if (::fstatat(folder.fd, "inner", &status, 0) == 0)
        seen = "inner";
    else if (::fstatat(folder.fd, "our file", &status, 0) == 0)
        seen = "this";
    QCOMPARE(seen, opened);
}

// Run by Anna, her own links are hers to follow, wherever they lead; and
// a link of root's to root's file is one whose owner owns its target.
void TestFolderEntry::asTheLinksOwner()
{
    const int ran = RunThisProgramAs(m_anna, {"--look-as-anna", QString::fromUtf8(m_scratch->path())});
    QCOMPARE(ran, 0);
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--look-as-anna") == 0)
        return LookAsAnna(argv[2]);
    TestFolderEntry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folderentry.moc"
