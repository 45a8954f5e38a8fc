// A file handed to another program stays while that program has it open;
// the wait for its readers ends when the last one closes it, or at a stop.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "runtime/file_readers.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace kova_desktop::runtime {
namespace {

using namespace std::chrono_literals;

// Another process that opens the file and holds it until its standard
// input closes; made once it has the file open.
class Holder {
public:
    explicit Holder(const std::filesystem::path& file) {
        int input[2];
        int output[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        const std::string path = file.string();
        const char* argv[] = {"/bin/sh", "-c", "exec 3<\"$1\"; echo open; read line", "sh", path.c_str(), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        char said[5] = {};
        EXPECT_EQ(::read(output[0], said, sizeof said), 5) << "the holder opens the file";
        ::close(output[0]);
    }
    ~Holder() {
        release();
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        reap();
    }
    // Closes its input: it ends, and its descriptors close with it.
    void release() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }
    void reap() {
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

class FileReaders : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(file_) << "%PDF-1.4\n"; }
    testing::TempDir dir_;
    std::filesystem::path file_ = dir_.path() / "report.pdf";
};

TEST_F(FileReaders, AFileNobodyHoldsIsUnusedAtOnce) {
    StopSignal never;
    EXPECT_FALSE(open_in_another_process(file_));
    EXPECT_EQ(wait_until_unused(file_, never), FileUseWait::unused);
    EXPECT_EQ(wait_until_unused(dir_.path() / "gone.pdf", never), FileUseWait::unused);
}

TEST_F(FileReaders, TheWaitEndsWhenTheLastReaderClosesTheFile) {
    Holder first(file_);
    Holder second(file_);
    EXPECT_TRUE(open_in_another_process(file_));
    StopSignal never;
    auto waited = std::async(std::launch::async, [&] { return wait_until_unused(file_, never); });
    first.release();
    first.reap();
    // One reader is left, so the wait goes on; with it gone the wait ends.
    EXPECT_TRUE(open_in_another_process(file_));
    EXPECT_NE(waited.wait_for(0s), std::future_status::ready);
    second.release();
    ASSERT_EQ(waited.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(waited.get(), FileUseWait::unused);
    EXPECT_FALSE(open_in_another_process(file_));
}

TEST_F(FileReaders, AStopEndsTheWaitWhileAReaderHoldsTheFile) {
    Holder reader(file_);
    StopSignal stop;
    auto waited = std::async(std::launch::async, [&] { return wait_until_unused(file_, stop); });
    stop.trigger();
    ASSERT_EQ(waited.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(waited.get(), FileUseWait::stopped);
    EXPECT_TRUE(open_in_another_process(file_)) << "the reader still holds it";
}

}  // namespace
}  // namespace kova_desktop::runtime
