/*
 * Tests the signal and the work thread that waits for work. The signal tests cover both reset
 * kinds; GatedWorker then puts a gate inside Run so that a test decides how long a run lasts. A
 * worker is started, signalled, waited for and stopped, and its run counter shows how signals
 * became runs. The gate must be raised before or during a wait or stop that depends on a run in
 * progress, or the test hangs.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "system/signal.h"
#include "system/workThread.h"

TEST(Signal, AutomaticResetLetsExactlyOneLaterWaitPass) {
    qelSignal signal(false);
    signal.Raise();
    EXPECT_TRUE(signal.Wait());
    // The raise is used up: a limited wait now runs out, which is a misuse.
    EXPECT_DEATH(signal.Wait(1), "status == 0");
}

TEST(Signal, ManualResetReleasesEveryWaiterAndEveryLaterWaitUntilCleared) {
    qelSignal signal(true);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; i++) {
        waiters.emplace_back([&] {
            if (signal.Wait()) released++;
        });
    }
    signal.Raise();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), 4);
    EXPECT_TRUE(signal.Wait());
    EXPECT_TRUE(signal.Wait(1));

    signal.Clear();
    EXPECT_DEATH(signal.Wait(1), "status == 0");
}

TEST(Signal, AutomaticResetLetsOneWaiterThroughPerRaiseAndEndsLowered) {
    qelSignal signal(false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; i++) {
        waiters.emplace_back([&] {
            if (signal.Wait()) released++;
        });
    }
    // The second raise must wait until the first has let a waiter go: two raises with no wait
    // between would merge into one and leave a thread blocked.
    signal.Raise();
    while (released.load() == 0) std::this_thread::yield();
    signal.Raise();
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), 2);
    // Whether each raise found its waiter blocked or not, both are used up.
    EXPECT_DEATH(signal.Wait(1), "status == 0");
}

namespace workThreadTest {

// Run blocks on a gate the test opens, so the test decides when work ends.
class GatedWorker : public qelWorkThread {
public:
    // Automatic reset, so each raise answers one wait, while the gate is manual and stays open for
    // later runs.
    qelSignal entered{false};
    qelSignal gate{true};
    std::atomic<int> runs{0};

protected:
    int32 Run() override {
        runs++;
        entered.Raise();
        gate.Wait();
        return 7;
    }
};

TEST(WorkThread, StartsIdleUnderItsNameAndRunsOncePerSignal) {
    GatedWorker worker;
    worker.gate.Raise();
    ASSERT_TRUE(worker.StartWorkThread("qthread_test"));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_STREQ(worker.GetName(), "qthread_test");
    EXPECT_EQ(worker.runs.load(), 0);

    for (int i = 1; i <= 20; i++) {
        // Waiting after each signal keeps signals from merging, so the count rises by exactly one.
        worker.SignalWork();
        worker.WaitForThread();
        EXPECT_EQ(worker.runs.load(), i);
    }
}

TEST(WorkThread, SignalsWhileBusyMergeIntoOneMoreRun) {
    GatedWorker worker;
    ASSERT_TRUE(worker.StartWorkThread("qthread_test"));
    worker.SignalWork();
    worker.entered.Wait();
    // Both signals fall into the held first run and leave one pending: 1 + 1 = 2 runs, not 3.
    worker.SignalWork();
    worker.SignalWork();
    worker.gate.Raise();
    worker.WaitForThread();
    EXPECT_EQ(worker.runs.load(), 2);
}

TEST(WorkThread, StopThreadEndsTheThreadWhichCanBeStartedAgain) {
    GatedWorker worker;
    worker.gate.Raise();
    worker.StopThread();  // never started: returns at once
    EXPECT_FALSE(worker.IsRunning());

    ASSERT_TRUE(worker.StartWorkThread("qthread_test"));
    worker.StopThread();
    EXPECT_FALSE(worker.IsRunning());
    // The flag stays set after the stop; the next start clears it.
    EXPECT_TRUE(worker.IsTerminating());
    worker.StopThread();  // already stopped: returns at once

    ASSERT_TRUE(worker.StartWorkThread("qthread_again"));
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_FALSE(worker.IsTerminating());
    worker.SignalWork();
    worker.WaitForThread();
    EXPECT_EQ(worker.runs.load(), 1);
}

TEST(WorkThread, DestructorStopsARunningThreadWaitingForWork) {
    auto* worker = new GatedWorker;
    ASSERT_TRUE(worker->StartWorkThread("qthread_test"));
    delete worker;  // must return: the thread is stopped and joined
    SUCCEED();
}

TEST(WorkThread, StopDuringWorkLetsTheRunFinishFirst) {
    GatedWorker worker;
    ASSERT_TRUE(worker.StartWorkThread("qthread_test"));
    worker.SignalWork();
    worker.entered.Wait();
    // StopThread blocks until Run returns, so another thread has to open the gate.
    std::thread opener([&] { worker.gate.Raise(); });
    worker.StopThread();
    opener.join();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.runs.load(), 1);
}

}  // namespace workThreadTest
