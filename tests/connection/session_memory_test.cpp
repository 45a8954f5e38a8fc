/*
 * Checks that FairLock serves threads in the order they asked, and that a waiter whose time runs
 * out does not hold up those behind it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "connection/session_memory.hpp"

namespace kova_desktop::connection {
namespace {

using namespace std::chrono_literals;

TEST(FairLock, ServesWaitersInArrivalOrder) {
    FairLock lock;
    auto first = lock.lock();
    std::mutex order_mutex;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&, i] {
            auto guard = lock.lock();
            // Guards the vector separately, so recording stays sound even if the lock under test
            // fails.
            std::lock_guard g(order_mutex);
            order.push_back(i);
        });
        std::this_thread::sleep_for(30ms);  // let waiter i take its place in line
    }
    first.release();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(FairLock, AWaiterThatGivesUpPassesItsTurnOn) {
    FairLock lock;
    auto first = lock.lock();
    auto gave_up = lock.lock_until(std::chrono::steady_clock::now() + 50ms);
    EXPECT_FALSE(gave_up.has_value());
    first.release();
    // The time limit turns a lost turn into a failed check instead of a hang.
    auto next = lock.lock_until(std::chrono::steady_clock::now() + 1s);
    EXPECT_TRUE(next.has_value());
}

}  // namespace
}  // namespace kova_desktop::connection
