// The page's locks: who holds up whom, for how long at most, and that a
// wait ends at once when its step is stopped. The other holder is another
// open file description of the same page in this process, which the
// kernel's open file description locks treat as another program.

#include "pagelock.h"
#include "scratchdirectory.h"

#include <QTest>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Another program's hold on the page, while it lives.
class Holder
{
public:
    Holder(const char *page, short type) : m_fd(::open(page, O_RDWR | O_CLOEXEC))
    {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        m_held = m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
    }
    ~Holder() { letGo(); }
    bool held() const { return m_held; }
    void letGo()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    bool m_held = false;
};

QByteArray Taken(LockTaken taken)
{
    switch (taken) {
    case LockTaken::Yes: return "taken";
    case LockTaken::HeldByOthers: return "held by others";
    case LockTaken::Stopped: return "stopped";
    case LockTaken::Failed: return "failed";
    }
    return "?";
}

} // namespace

class TestPageLock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void whoHoldsUpWhom_data();
    void whoHoldsUpWhom();
    void takenOnceTheOtherLetsGo();
    void stoppedWhileItWaits();
    void leavesNoSignalBehind();

private:
    std::unique_ptr<ScratchDirectory> m_scratch;
    int m_page = -1;
};

void TestPageLock::init()
{
    m_scratch = std::make_unique<ScratchDirectory>();
    MakeFileWith("index.html", "a page");
    m_page = ::open("index.html", O_RDWR | O_CLOEXEC);
    QVERIFY(m_page >= 0);
}

void TestPageLock::cleanup()
{
    ::close(m_page);
    m_scratch.reset();
}

void TestPageLock::whoHoldsUpWhom_data()
{
    QTest::addColumn<int>("held"); // F_UNLCK: nobody holds it
    QTest::addColumn<bool>("exclusive");
    QTest::addColumn<QByteArray>("taken");

    QTest::newRow("free, for a reader") << int(F_UNLCK) << false << QByteArray("taken");
    QTest::newRow("free, for a rewrite") << int(F_UNLCK) << true << QByteArray("taken");
    QTest::newRow("a reader, for another reader or a renamer") << int(F_RDLCK) << false << QByteArray("taken");
    QTest::newRow("a reader, for a rewrite") << int(F_RDLCK) << true << QByteArray("held by others");
    QTest::newRow("a rewrite, for a reader or a renamer") << int(F_WRLCK) << false
                                                          << QByteArray("held by others");
    QTest::newRow("a rewrite, for another rewrite") << int(F_WRLCK) << true << QByteArray("held by others");
}

// A lock in the way is waited for up to the bound it is given, here a
// short one, and then given up.
void TestPageLock::whoHoldsUpWhom()
{
    QFETCH(int, held);
    QFETCH(bool, exclusive);
    QFETCH(QByteArray, taken);
    std::optional<Holder> holder;
    if (held != F_UNLCK) {
        holder.emplace("index.html", short(held));
        QVERIFY(holder->held());
    }
    QCOMPARE(Taken(TakePageLock(m_page, exclusive ? PageLockKind::Exclusive : PageLockKind::Shared,
                                {}, 300ms)),
             taken);
}

void TestPageLock::takenOnceTheOtherLetsGo()
{
    Holder holder("index.html", F_WRLCK);
    QVERIFY(holder.held());
    std::thread lettingGo([&holder] {
        std::this_thread::sleep_for(200ms);
        holder.letGo();
    });
    const LockTaken taken = TakePageLock(m_page, PageLockKind::Exclusive, {}, 60s);
    lettingGo.join();
    QCOMPARE(Taken(taken), QByteArray("taken"));
}

// A stop ends the wait at once, though the other holds on for good.
void TestPageLock::stoppedWhileItWaits()
{
    Holder holder("index.html", F_WRLCK);
    QVERIFY(holder.held());
    std::stop_source stop;
    std::thread stopping([&stop] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const LockTaken taken = TakePageLock(m_page, PageLockKind::Shared, stop.get_token(), 600s);
    stopping.join();
    QCOMPARE(Taken(taken), QByteArray("stopped"));
}

// The signal that ends a wait ends nothing the thread asks for afterwards.
void TestPageLock::leavesNoSignalBehind()
{
    Holder holder("index.html", F_WRLCK);
    QVERIFY(holder.held());
    for (int round = 0; round < 5; ++round) {
        QCOMPARE(Taken(TakePageLock(m_page, PageLockKind::Shared, {}, 50ms)), QByteArray("held by others"));
        const timespec pause{0, 100'000'000};
        QCOMPARE(::nanosleep(&pause, nullptr), 0);
    }
}

QTEST_APPLESS_MAIN(TestPageLock)
#include "tst_pagelock.moc"
