// A process killed in the middle of many clipboard writes leaves a sound
// store with every committed entry in it.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "utility/clipboard/history.hpp"
#include "utility/store/sqlite.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

// Forks a writer whose standard output feeds a pipe, and reads the entry numbers it prints as
// acknowledgements of commits. Once number 1500 has arrived the writer is killed, the pipe is
// drained and the child is reaped. Only then is the store reopened to check the database, its
// search index and each acknowledged entry.
TEST(ClipboardDurability, SigkillDuringWritesLosesNothingCommitted) {
    TempDir dir;
    const auto file = (dir.path() / "utilities.sqlite").string();
    const auto folder = (dir.path() / "clipboard").string();
    std::filesystem::create_directories(folder);

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(KOVA_CLIPBOARD_WRITER, KOVA_CLIPBOARD_WRITER, file.c_str(), folder.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);

    // Read acknowledgements until well into the run, then kill mid-write.
    long committed = -1;
    // A read can end inside a number, so the unfinished line waits here for the next one.
    std::string pending;
    char buffer[4096];
    bool killed = false;
    while (true) {
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        // The loop runs past the kill to the end of the pipe, because lines already sent are
        // acknowledgements too.
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            committed = std::stol(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
        if (!killed && committed >= 1500) {
            ::kill(child, SIGKILL);
            killed = true;
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(killed) << "the writer stopped early, status " << status;
    // Rules out a writer that had already exited when the signal was sent.
    ASSERT_TRUE(WIFSIGNALED(status));

    auto db = store::Connection::open(file);
    ASSERT_TRUE(db.ok());
    EXPECT_EQ(query_text(*db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(query_text(*db, "INSERT INTO clipboard_search(clipboard_search) VALUES('integrity-check')"), "<none>");
    // The space before the last wildcard keeps entry 7 from matching entry 70.
    auto present = db->prepare("SELECT count(*) FROM clipboard WHERE text LIKE 'durable entry ' || ?1 || ' %'");
    ASSERT_TRUE(present.ok());
    long missing = 0;
    for (long i = 0; i <= committed; ++i) {
        present->reset();
        present->bind(1, static_cast<std::int64_t>(i));
        auto row = present->step();
        ASSERT_TRUE(row.ok() && *row);
        if (present->integer(0) != 1) ++missing;
    }
    EXPECT_EQ(missing, 0) << "of " << committed + 1 << " committed entries";
    // The writer may have committed an entry without getting to print its number, so more rows are
    // allowed.
    EXPECT_GE(query_int(*db, "SELECT count(*) FROM clipboard"), committed + 1);
}

}  // namespace
}  // namespace kova_desktop::utility
