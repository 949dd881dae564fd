// Steps: who wins between a cancel and the point of no return, the one
// outcome of a step, questions put side by side, and the bound on threads.

#include "concurrentlookups.h"
#include "failuretext.h"
#include "steptask.h"
#include "threadslot.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Holds whoever calls wait() until open() is called.
class Gate
{
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits until `count` callers wait, for at most a few seconds.
    bool waitForWaiting(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return m_waiting >= count; });
    }
    int waiting()
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
};

template<typename Result>
StepOutcome<Result> OutcomeWhenEnded(StepTask<Result> &task)
{
    if (!task.waitFor(5000ms))
        qFatal("the step did not end");
    return task.outcome();
}

// Waits until every thread of the tests before has given its slot back.
bool AllSlotsBack()
{
    for (int i = 0; i < 500 && ThreadSlot::taken() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    return ThreadSlot::taken() == 0;
}

} // namespace

class TestSteps : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void cancelOrPointOfNoReturn_data();
    void cancelOrPointOfNoReturn();
    void outcome_data();
    void outcome();
    void cancelledStepStaysCancelled();
    void cancelRefusedPastThePointOfNoReturn();
    void noThreadLeft();
    void slotIsKeptUntilTheWorkIsGone();
    void lookupsAsOneAfterTheOther();
    void lookupThatThrows();
    void lookupsThatHangHoldFewThreads();
    void lookupsWithoutThreadsToSpare();
};

void TestSteps::cleanup()
{
    QVERIFY(AllSlotsBack());
}

void TestSteps::cancelOrPointOfNoReturn_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("passed");
    QTest::addColumn<bool>("cancelTaken");

    QTest::newRow("cancel, then the point") << "cancel first" << false << true;
    QTest::newRow("the point, then cancel") << "point first" << true << false;
    QTest::newRow("cancel twice") << "cancel twice" << false << true;
}

void TestSteps::cancelOrPointOfNoReturn()
{
    QFETCH(QString, order);
    QFETCH(bool, passed);
    QFETCH(bool, cancelTaken);

    StepControl control;
    bool passedPoint = false;
    bool cancelled = false;
    if (order == "point first") {
        passedPoint = control.passPointOfNoReturn();
        cancelled = control.cancel();
    } else {
        cancelled = control.cancel();
        if (order == "cancel twice")
            cancelled = control.cancel() && cancelled;
        passedPoint = control.passPointOfNoReturn();
    }
    QCOMPARE(passedPoint, passed);
    QCOMPARE(cancelled, cancelTaken);
    QCOMPARE(control.cancelled(), cancelTaken);
    QCOMPARE(control.stopToken().stop_requested(), cancelTaken);
    QCOMPARE(control.pastPointOfNoReturn(), passed);
}

void TestSteps::outcome_data()
{
    QTest::addColumn<QString>("work");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("failure");

    QTest::newRow("returns") << "returns" << int(StepEnd::Done) << QString();
    QTest::newRow("throws what failed, naming a file in UTF-8")
            << "throws" << int(StepEnd::Failed)
            << QStringLiteral("Verzeichnis „ä“ kann nicht geöffnet werden: Datei oder Verzeichnis "
                              "nicht gefunden");
    QTest::newRow("throws another exception")
            << "throws runtime_error" << int(StepEnd::Failed) << QStringLiteral("Unbekannter Fehler");
    QTest::newRow("runs out of memory")
            << "bad_alloc" << int(StepEnd::Failed)
            << QStringLiteral("Nicht genügend Hauptspeicher verfügbar");
    QTest::newRow("throws what is no exception")
            << "throws an int" << int(StepEnd::Failed) << QStringLiteral("Unbekannter Fehler");
}

void TestSteps::outcome()
{
    QFETCH(QString, work);
    QFETCH(int, end);
    QFETCH(QString, failure);

    StepTask<int> task([work](StepControl &) -> int {
        if (work == "throws")
            throw Failed(Failure::Kind::FolderUnreadable, "ä", ENOENT);
        if (work == "throws runtime_error")
            throw std::runtime_error("lookup failed");
        if (work == "bad_alloc")
            throw std::bad_alloc();
        if (work == "throws an int")
            throw 42;
        return 7;
    });
    const StepOutcome<int> outcome = OutcomeWhenEnded(task);
    QCOMPARE(int(outcome.end), end);
    QCOMPARE(outcome.failure ? FailureText(*outcome.failure) : QString(), failure);
    QCOMPARE(outcome.result.has_value(), outcome.end == StepEnd::Done);
    if (outcome.result)
        QCOMPARE(*outcome.result, 7);
    QVERIFY(QTest::qWaitFor([&] { return task.watch().ended(); }));
}

// The work goes on after the cancel and returns a result, or throws: the
// step stays cancelled, and the work cannot pass its point of no return.
void TestSteps::cancelledStepStaysCancelled()
{
    for (const bool throws : {false, true}) {
        Gate gate;
        std::atomic<bool> passedPoint = true;
        StepTask<int> task([&](StepControl &control) {
            gate.wait();
            passedPoint = control.passPointOfNoReturn();
            if (throws)
                throw std::runtime_error("late failure");
            return 1;
        });
        QVERIFY(gate.waitForWaiting(1));
        QVERIFY(task.cancel());
        QCOMPARE(int(task.outcome().end), int(StepEnd::Cancelled));
        QVERIFY(!task.watch().ended());
        gate.open();
        QVERIFY(task.waitFor(5000ms));
        QVERIFY(!passedPoint);
        QCOMPARE(int(task.outcome().end), int(StepEnd::Cancelled));
    }
}

void TestSteps::cancelRefusedPastThePointOfNoReturn()
{
    Gate gate;
    std::atomic<bool> past = false;
    StepTask<int> task([&](StepControl &control) {
        past = control.passPointOfNoReturn();
        gate.wait();
        return 3;
    });
    QVERIFY(gate.waitForWaiting(1));
    QVERIFY(past);
    QVERIFY(task.pastPointOfNoReturn());
    QVERIFY(!task.cancel());
    gate.open();
    const StepOutcome<int> outcome = OutcomeWhenEnded(task);
    QCOMPARE(int(outcome.end), int(StepEnd::Done));
    QCOMPARE(*outcome.result, 3);
}

// With every thread of the bound held by steps that hang, the next step
// fails at once and says why; once one is let go, steps run again.
void TestSteps::noThreadLeft()
{
    Gate gate;
    std::vector<std::unique_ptr<StepTask<int>>> hanging;
    for (int i = 0; i < threadBound; ++i) {
        hanging.push_back(std::make_unique<StepTask<int>>([&gate](StepControl &) {
            gate.wait();
            return 0;
        }));
    }
    QVERIFY(gate.waitForWaiting(threadBound));
    QCOMPARE(ThreadSlot::taken(), threadBound);

    StepTask<int> refused([](StepControl &) { return 1; });
    QVERIFY(refused.waitFor(0ms));
    const StepOutcome<int> outcome = refused.outcome();
    QCOMPARE(int(outcome.end), int(StepEnd::Failed));
    QCOMPARE(outcome.failure->kind, Failure::Kind::NoThreadLeft);
    QVERIFY(FailureText(*outcome.failure).startsWith("Das Laufwerk antwortet nicht"));

    for (auto &task : hanging)
        QVERIFY(task->cancel());
    hanging.clear(); // the threads keep what they need
    gate.open();
    QVERIFY(AllSlotsBack());
    StepTask<int> again([](StepControl &) { return 2; });
    QCOMPARE(*OutcomeWhenEnded(again).result, 2);
}

// What the work captured is gone before its thread counts as ended, so the
// program may end while nothing of a step is left.
void TestSteps::slotIsKeptUntilTheWorkIsGone()
{
    struct Witness
    {
        std::atomic<int> *slotsWhenGone;
        ~Witness() { *slotsWhenGone = ThreadSlot::taken(); }
    };
    std::atomic<int> slotsWhenGone = -1;
    {
        auto witness = std::make_shared<Witness>(Witness{&slotsWhenGone});
        StepTask<int> task([witness](StepControl &) { return 0; });
        witness.reset();
        QVERIFY(task.waitFor(5000ms));
    }
    QVERIFY(AllSlotsBack());
    QCOMPARE(slotsWhenGone.load(), 1);
}

void TestSteps::lookupsAsOneAfterTheOther()
{
    for (const qsizetype count : {0, 1, 5, 12, 13, 1000, 100000}) {
        std::vector<qsizetype> results(size_t(count), -1);
        std::atomic<qsizetype> answered = 0;
        LookUpConcurrently(
                count, [&](qsizetype i) { results[size_t(i)] = i * i; }, {}, &answered);
        QCOMPARE(answered.load(), count);
        for (qsizetype i = 0; i < count; ++i)
            QCOMPARE(results[size_t(i)], i * i);
    }
}

// What a lookup throws, on whichever thread, reaches the caller once the
// others have returned; no further lookup starts.
void TestSteps::lookupThatThrows()
{
    std::atomic<int> calls = 0;
    bool caught = false;
    try {
        LookUpConcurrently(100000, [&](qsizetype i) {
            ++calls;
            if (i == 500)
                throw std::runtime_error("lookup failed");
        });
    } catch (const std::runtime_error &error) {
        caught = QByteArray(error.what()) == "lookup failed";
    }
    QVERIFY(caught);
    QVERIFY(calls < 100000);
}

// A file system that answers nothing holds lookupsAtFirst threads, no more;
// once it answers, more questions go out at once, up to lookupsInFlight.
void TestSteps::lookupsThatHangHoldFewThreads()
{
    Gate gate;
    std::atomic<int> inFlight = 0;
    std::atomic<int> mostInFlight = 0;
    std::thread caller([&] {
        LookUpConcurrently(2000, [&](qsizetype) {
            const int now = ++inFlight;
            for (int most = mostInFlight; now > most && !mostInFlight.compare_exchange_weak(most, now);) {
            }
            gate.wait();
            std::this_thread::sleep_for(1ms);
            --inFlight;
        });
    });
    QVERIFY(gate.waitForWaiting(lookupsAtFirst));
    std::this_thread::sleep_for(200ms);
    QCOMPARE(gate.waiting(), lookupsAtFirst);
    QCOMPARE(ThreadSlot::taken(), lookupsAtFirst - 1); // the caller's own is not counted here
    gate.open();
    caller.join();
    QCOMPARE(mostInFlight.load(), lookupsInFlight);
}

// Where the program has no thread to spare, the caller asks alone.
void TestSteps::lookupsWithoutThreadsToSpare()
{
    std::vector<ThreadSlot> all;
    while (std::optional<ThreadSlot> slot = ThreadSlot::take())
        all.push_back(std::move(*slot));
    QCOMPARE(int(all.size()), threadBound);

    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere = 0;
    std::vector<qsizetype> results(300, -1);
    LookUpConcurrently(300, [&](qsizetype i) {
        if (std::this_thread::get_id() != caller)
            ++elsewhere;
        results[size_t(i)] = i;
    });
    QCOMPARE(elsewhere.load(), 0);
    QCOMPARE(results.back(), qsizetype(299));
}

QTEST_APPLESS_MAIN(TestSteps)
#include "tst_steps.moc"
