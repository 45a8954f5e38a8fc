/*
 * Checks that a builder runs on a thread with a large stack, and that the outcome of that thread
 * decides how the process exits. The first tests look at the two layers run_on_large_stack
 * returns: the outer one tells whether the thread ran, the inner one holds what the builder
 * returned or threw. The last test hands that result to finish_context_thread in a forked child,
 * since exit status and standard error have to be judged from outside the ending process.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "main/context_thread.hpp"

namespace kova_desktop {
namespace {

// Asks the calling thread for its real attributes, so it has to be called on the thread under
// test.
std::size_t current_stack_size() {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

TEST(ContextThread, RunsTheBuilderOnAnEightMebibyteStack) {
    // Written by the builder on its own thread and read here once run_on_large_stack has returned;
    // zero would mean the builder never ran.
    std::size_t seen = 0;
    auto outcome = run_on_large_stack([&]() -> Status {
        seen = current_stack_size();
        return {};
    });
    ASSERT_TRUE(outcome.ok());
    EXPECT_TRUE(outcome->ok());
    EXPECT_GE(seen, kContextThreadStack);
}

TEST(ContextThread, FailuresComeBackAsErrors) {
    auto failed = run_on_large_stack([]() -> Status { return Error("asset table is empty"); });
    ASSERT_TRUE(failed.ok());
    ASSERT_FALSE(failed->ok());
    EXPECT_EQ(failed->error().message, "asset table is empty");

    auto thrown = run_on_large_stack([]() -> Status { throw std::runtime_error("boom"); });
    ASSERT_TRUE(thrown.ok());
    ASSERT_FALSE(thrown->ok());
    EXPECT_EQ(thrown->error().message, "boom");
}

struct Ended {
    // Stays -1 when the pipe fails or the child dies by a signal, so neither can pass for an
    // expected exit.
    int status = -1;
    std::string standard_error;
};

// Runs `body` in a child process and answers how it ended.
template <class Body>
Ended in_child(Body body) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], STDERR_FILENO);
        body();
        // Reached only if the body returns. _Exit skips exit handlers and stream flushing, so the
        // child does not replay the test program's own ending.
        std::_Exit(0);
    }
    // While the parent holds a write end itself, the loop below would never see the end of the
    // file.
    close(fds[1]);
    Ended ended;
    char buffer[256];
    // Reads to the end before waitpid: a child blocked on a full pipe would never exit, and the
    // wait would never return.
    while (ssize_t n = read(fds[0], buffer, sizeof buffer)) {
        if (n < 0) break;
        ended.standard_error.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
    return ended;
}

TEST(ContextThread, StartUpEndsByHowTheThreadEnded) {
    // More stack than the address space holds: the thread cannot start.
    constexpr std::size_t kImpossibleStack = std::size_t{1} << 62;
    struct Case {
        const char* name;
        std::function<Status()> build;
        std::size_t stack;
        int status;
        std::string standard_error;  // exactly; empty: only a line naming the failure
    } cases[] = {
        {"thread cannot start", [] { return Status(); }, kImpossibleStack, 1,
         "unable to create thread with 8MiB stack\n"},
        {"builder failed", [] { return Status(Error("no assets")); }, kContextThreadStack, 101, ""},
        {"context made", [] { return Status(); }, kContextThreadStack, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ended ended = in_child([&] { finish_context_thread(run_on_large_stack(c.build, c.stack)); });
        EXPECT_EQ(ended.status, c.status);
        if (c.status == 101) {
            EXPECT_EQ(std::count(ended.standard_error.begin(), ended.standard_error.end(), '\n'), 1);
            EXPECT_NE(ended.standard_error.find("no assets"), std::string::npos);
        } else {
            EXPECT_EQ(ended.standard_error, c.standard_error);
        }
    }
}

}  // namespace
}  // namespace kova_desktop
