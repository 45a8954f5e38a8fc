#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/result.hpp"
#include "runtime/deadline.hpp"
#include "runtime/main_thread.hpp"
#include "runtime/named_lock.hpp"
#include "runtime/runtime.hpp"
#include "runtime/stop_signal.hpp"

namespace kova_desktop::runtime {
namespace {

using namespace std::chrono_literals;

TEST(NamedLock, AHolderThatThrowsPoisonsTheLockWithItsName) {
    NamedLock<int> lock("Utility storage lock", 1);
    {
        auto guard = lock.lock();
        ASSERT_TRUE(guard.ok());
        **guard = 2;
    }
    EXPECT_THROW(
        {
            auto guard = lock.lock();
            **guard = 3;
            throw std::runtime_error("failed half-way");
        },
        std::runtime_error);
    auto after = lock.lock();
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error().message, "Utility storage lock");
}

TEST(NamedLock, SerialisesHolders) {
    NamedLock<int> lock("Chat lock", 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                auto guard = lock.lock();
                ++**guard;
            }
        });
    for (auto& t : threads) t.join();
    auto total = lock.lock();
    EXPECT_EQ(**total, 8000);
}

TEST(StopSignal, FiresOnceAndWakesWaiters) {
    StopSignal stop;
    std::atomic<int> callbacks = 0;
    stop.on_stop([&] { ++callbacks; });
    auto forgotten = stop.on_stop([&] { callbacks += 100; });
    stop.forget(forgotten);
    EXPECT_FALSE(stop.wait_for(1ms));

    std::thread trigger([copy = stop]() mutable {
        std::this_thread::sleep_for(5ms);
        copy.trigger();
    });
    EXPECT_TRUE(stop.wait_for(10s));
    trigger.join();
    EXPECT_FALSE(stop.trigger());
    EXPECT_TRUE(stop.triggered());
    stop.on_stop([&] { ++callbacks; });  // late registration runs at once
    EXPECT_EQ(callbacks, 2);
}

TEST(BlockingPool, LongJobsDoNotStarveOthers) {
    // Every job waits for all the others: this only finishes if the pool
    // runs them all at the same time.
    constexpr int kJobs = 40;
    BlockingPool pool;
    std::latch all_running(kJobs);
    std::atomic<int> done = 0;
    for (int i = 0; i < kJobs; ++i)
        pool.spawn([&] {
            all_running.arrive_and_wait();
            ++done;
        });
    pool.wait_idle();
    EXPECT_EQ(done, kJobs);
}

TEST(BlockingPool, ShutDownFinishesQueuedJobsAndTheJobsTheySpawn) {
    // At exit, work already handed over (a save, a follow-up it spawns)
    // still runs, and no thread is left behind to touch what is freed next.
    BlockingPool pool(2);
    std::latch release(1);
    std::atomic<int> done = 0;
    pool.spawn([&] {
        release.wait();
        pool.spawn([&] { ++done; });
        ++done;
    });
    for (int i = 0; i < 5; ++i) pool.spawn([&] { ++done; });
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        release.count_down();
    });
    pool.shut_down();
    EXPECT_EQ(done, 7);
    releaser.join();
    pool.shut_down();  // a second call, and the destructor's, change nothing
}

TEST(BlockingPool, NeverRunsMoreThreadsThanItsCeiling) {
    BlockingPool pool(2, std::chrono::hours(1));
    std::latch release(1);
    std::atomic<int> started = 0;
    for (int i = 0; i < 5; ++i)
        pool.spawn([&] {
            ++started;
            release.wait();
        });
    // Two jobs hold both threads; the other three queue behind them.
    while (started < 2) std::this_thread::yield();
    EXPECT_EQ(pool.thread_count(), 2u);
    EXPECT_EQ(started, 2);
    release.count_down();
    pool.wait_idle();
    EXPECT_EQ(started, 5);
    EXPECT_EQ(pool.thread_count(), 2u);
}

TEST(BlockingPool, ThreadsLeftWithoutWorkEndAndThePoolGrowsAgain) {
    // Kept for an hour: the threads of a burst stay for the next one.
    BlockingPool keeping(8, std::chrono::hours(1));
    // No idle time at all: a thread ends as soon as it finds no work.
    BlockingPool ending(8, 0ms);
    for (BlockingPool* pool : {&keeping, &ending}) {
        std::latch all_running(3);
        for (int i = 0; i < 3; ++i) pool->spawn([&] { all_running.arrive_and_wait(); });
        pool->wait_idle();
    }
    EXPECT_EQ(keeping.thread_count(), 3u);
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (ending.thread_count() > 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_EQ(ending.thread_count(), 0u);
    std::atomic<bool> ran = false;
    ending.spawn([&] { ran = true; });
    ending.wait_idle();
    EXPECT_TRUE(ran);
}

TEST(NamedLock, ALockTakenAndLetGoLeavesNothingHeld) {
    // The assertion below depends on the record of held locks; every way
    // of taking and letting go of a lock must leave it as it was.
    NamedLock<int> lock("Chat lock", 0);
    {
        auto guard = lock.lock();
        auto moved = std::move(guard);
        auto tried = lock.try_lock();
        EXPECT_FALSE(tried) << "held by this thread";
    }
    { auto tried = lock.try_lock(); }
    EXPECT_THROW(
        {
            auto guard = lock.lock();
            throw std::runtime_error("failed half-way");
        },
        std::runtime_error);
    { auto poisoned = lock.lock(); }
    MainQueue main;
    std::optional<int> answer = 1;
    std::thread([&] { answer = run_on_main(main, 0ms, [] { return 2; }); }).join();
    EXPECT_EQ(answer, std::nullopt) << "nobody drains: the wait ran out, and nothing ended the process";
}

TEST(NamedLockDeathTest, WaitingForTheMainThreadWhileHoldingANamedLockEndsATestBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            MainQueue main;
            NamedLock<int> shortcuts("Shortcut lock", 0);
            std::thread([&] {
                auto held = shortcuts.lock();
                (void)run_on_main(main, 0ms, [] { return 1; });
            }).join();
        },
        "waited for the main thread holding the named lock \"Shortcut lock\"");
}

TEST(Deadline, AnswersInTimeLateOrNotAtAll) {
    BlockingPool pool;
    auto soon = Deadline(std::chrono::steady_clock::now() + 10s);
    EXPECT_EQ(finish_by(pool, soon, [] { return 7; }), 7);

    // A late answer is thrown away; the waiter leaves at its deadline.
    std::latch release(1);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(finish_by(pool, started + 20ms, [&] {
                  release.wait();
                  return 8;
              }),
              std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    release.count_down();

    // Work that ends without an answer wakes the waiter at once.
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(finish_by(pool, started + 30s, []() -> int { throw std::runtime_error("lost"); }), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    // A pending answer is waited for later, from another job.
    auto pending = start_blocking(pool, [] { return std::string("kept"); });
    EXPECT_EQ(pending.wait_for(10s), "kept");
    pool.wait_idle();
}

Result<int> doubled(Result<int> input) { return KOVA_TRY(std::move(input)) * 2; }
Status checked(Status input, int& reached) {
    KOVA_TRY(std::move(input));
    ++reached;
    return {};
}

TEST(KovaTry, YieldsTheValueOrReturnsTheError) {
    EXPECT_EQ(*doubled(21), 42);
    EXPECT_EQ(doubled(Error("Settings lock")).error().message, "Settings lock");
    int reached = 0;
    EXPECT_TRUE(checked({}, reached));
    EXPECT_EQ(checked(Error("Chat lock"), reached).error().message, "Chat lock");
    EXPECT_EQ(reached, 1);
}

TEST(TaskPool, TimersFireUnlessCancelled) {
    TaskPool tasks(2);
    std::atomic<bool> fired = false, cancelled_fired = false;
    std::latch ran(1);
    auto cancelled = tasks.after(20ms, [&] { cancelled_fired = true; });
    tasks.after(1ms, [&] {
        fired = true;
        ran.count_down();
    });
    cancelled.cancel();
    ran.wait();
    std::this_thread::sleep_for(40ms);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(cancelled_fired);
}

TEST(MainQueue, RunsPostedWorkInOrderOnTheDrainingThread) {
    MainQueue queue;
    std::vector<int> order;
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i) queue.post([&order, i] { order.push_back(i); });
    });
    queue.run_until([&] { return order.size() == 100; });
    producer.join();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(MainQueue, TwoThreadsWaitingAtOnceEachSeeTheirOwnWakeUp) {
    // Each round, two drainers wait for their own flag; the flags are set
    // one at a time, each with one wake-up. Neither may swallow the wake-up
    // that ends the other's wait.
    MainQueue queue;
    for (int round = 0; round < 500; ++round) {
        std::atomic<bool> first_done = false, second_done = false;
        std::atomic<int> waiting = 0;
        auto drain = [&](std::atomic<bool>& mine) {
            ++waiting;
            queue.run_until([&] { return mine.load(); });
        };
        std::thread first([&] { drain(first_done); });
        std::thread second([&] { drain(second_done); });
        while (waiting < 2) std::this_thread::yield();
        first_done = true;
        queue.wake();
        first.join();
        second_done = true;
        queue.wake();
        second.join();
    }
}


TEST(MainThread, AStepRunsOnTheDrainingThreadAndItsAnswerComesBack) {
    MainQueue main;
    const auto main_id = std::this_thread::get_id();
    std::optional<std::thread::id> ran_on;
    std::atomic<bool> finished = false;
    std::thread worker([&] {
        ran_on = run_on_main(main, 30s, [&] { return std::this_thread::get_id(); });
        finished = true;
        main.wake();
    });
    main.run_until([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(ran_on, main_id);
    // On the main thread itself the step runs in place.
    EXPECT_EQ(run_on_main(main, 0ms, [] { return 5; }), 5);
}

TEST(MainThread, AWaitEndsAtItsLimitWhenTheStepIsDroppedOrWhenTheLoopEnds) {
    MainQueue main;
    // Nobody drains: the limit ends the wait.
    std::optional<int> late = 1;
    std::thread([&] { late = run_on_main(main, 20ms, [] { return 2; }); }).join();
    EXPECT_EQ(late, std::nullopt);

    // A step that drops its reply unanswered ends the wait at once.
    std::optional<int> dropped = 1;
    std::atomic<bool> finished = false;
    std::thread dropper([&] {
        dropped = ask_on_main<int>(main, std::nullopt, [](const MainReply<int>&) {});
        finished = true;
        main.wake();
    });
    main.run_until([&] { return finished.load(); });
    dropper.join();
    EXPECT_EQ(dropped, std::nullopt);

    // A step that would answer later (a dialog left open) and a loop that
    // ends: the end stops the wait, and the step never runs on the waiter.
    StopSignal loop_end;
    std::atomic<bool> ran = false;
    std::optional<int> answer = 1;
    std::thread waiter([&] {
        answer = ask_on_main<int>(main, std::nullopt, [&](const MainReply<int>&) { ran = true; }, &loop_end);
    });
    loop_end.trigger();
    waiter.join();
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_FALSE(ran);
    // A wait that starts after the end ends at once.
    std::optional<int> after = 1;
    std::thread([&] { after = run_on_main(main, 60s, [] { return 3; }, &loop_end); }).join();
    EXPECT_EQ(after, std::nullopt);
}

}  // namespace
}  // namespace kova_desktop::runtime
