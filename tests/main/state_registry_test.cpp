// How managed states end: later ones first, each still able to look up the
// ones before it, and never found once its own ending has begun.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "main/states.hpp"

namespace kova_desktop {
namespace {

struct Store {
    explicit Store(std::vector<std::string>& ended) : ended(ended) {}
    std::vector<std::string>& ended;
    ~Store() { ended.push_back("store"); }
};

// Like a watcher: its ending still reads the store, from another thread too.
struct Watcher {
    Watcher(StateRegistry& registry, std::vector<std::string>& ended, std::vector<std::string>& seen)
        : registry(registry), ended(ended), seen(seen) {}
    StateRegistry& registry;
    std::vector<std::string>& ended;
    std::vector<std::string>& seen;
    ~Watcher() {
        std::thread other([&] {
            seen.push_back(registry.find<Store>() ? "store" : "no store");
            seen.push_back(registry.find<Watcher>() ? "watcher" : "no watcher");
        });
        other.join();
        ended.push_back("watcher");
    }
};

TEST(StateRegistry, LaterStatesEndFirstWhileEarlierOnesCanStillBeFound) {
    std::vector<std::string> ended, seen;
    {
        StateRegistry registry;
        registry.emplace<Store>(ended);
        registry.emplace<Watcher>(registry, ended, seen);
    }
    EXPECT_EQ(ended, (std::vector<std::string>{"watcher", "store"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"store", "no watcher"}));
}

}  // namespace
}  // namespace kova_desktop
