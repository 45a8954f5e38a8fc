#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "main/context_thread.hpp"

namespace kova_desktop {
namespace {

std::size_t current_stack_size() {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

TEST(ContextThread, RunsTheBuilderOnAnEightMebibyteStack) {
    std::size_t seen = 0;
    Status outcome = run_on_large_stack([&]() -> Status {
        seen = current_stack_size();
        return {};
    });
    EXPECT_TRUE(outcome.ok());
    EXPECT_GE(seen, kContextThreadStack);
}

TEST(ContextThread, FailuresComeBackAsErrors) {
    Status failed = run_on_large_stack([]() -> Status { return Error("asset table is empty"); });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "asset table is empty");

    Status thrown = run_on_large_stack([]() -> Status { throw std::runtime_error("boom"); });
    ASSERT_FALSE(thrown.ok());
    EXPECT_EQ(thrown.error().message, "boom");
}

TEST(ContextThread, AFailedContextExitsWith101AndOneLine) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], STDERR_FILENO);
        exit_context_failure(Error("no assets"));
    }
    close(fds[1]);
    std::string err;
    char buffer[256];
    while (ssize_t n = read(fds[0], buffer, sizeof buffer)) {
        if (n < 0) break;
        err.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_NE(err.find("no assets"), std::string::npos);
}

}  // namespace
}  // namespace kova_desktop
