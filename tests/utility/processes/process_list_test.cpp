// Reading the process lister's lines, the list and port filter through
// scripted listers, and quitting through the real /proc and process file
// descriptors of fixture children.

#include <gtest/gtest.h>

#include <cmath>

#include "fakes/child_processes/scripted_child_processes.hpp"
#include "fakes/process_instances/scripted_process_instances.hpp"
#include "utility/processes/process_list.hpp"

namespace kova_desktop::utility::processes {
namespace {

using native::InstanceCheck;
using testing::ScriptedChildProcesses;
using testing::ScriptedProcessInstances;

// Drives the process lister and the quit path against scripted fakes, so the answers of ps, lsof
// and the instance table are fixed in the test. A listing turns the lister's lines into rows by
// looking up each pid in the instance table, after an optional port check has narrowed the pids. A
// quit takes the pid and version that a row carried and may repeat the port check first. Answers
// have to be loaded before the call, and the recorded requests and quits are read after it.
native::ProcessRun exited(int code, std::string output, std::string error_output = "") {
    native::ProcessRun run;
    run.exit_code = code;
    run.output = std::move(output);
    run.error_output = std::move(error_output);
    return run;
}

// A successful lookup has the status ok with error number 0. The version given here is the one a
// row reports.
native::InstanceInfo program(std::uint32_t version, std::string path) {
    return {{InstanceCheck::ok, 0}, version, std::move(path)};
}

// Pid, cpu and memory come from the line, but the name is the last component of the path held in
// the instance table, so a pid without an entry gives no row.
TEST(ProcessRows, ReadsTheListersColumns) {
    ScriptedProcessInstances instances;
    instances.answer(123, program(7, "/usr/bin/editor"));
    instances.answer(5, program(8, "/opt/a b/tool"));
    // The byte 0xff is not valid UTF-8. The expected name has the replacement character in its
    // place.
    instances.answer(6, program(9, std::string("/bin/n\xff", 7)));
    instances.answer(8, program(1, "/"));
    // The length 13 is needed to carry the zero byte and the text after it into the string. The
    // name has to end at the zero byte.
    instances.answer(9, program(1, std::string("/bin/cut\0rest", 13)));
    // 2^54 KB times 1024 is 2^64, one more than 64 bits hold. One KB less gives 2^64 - 1024, which
    // still fits, so the cases lie on both sides of the overflow.
    const std::uint64_t kb_limit = std::uint64_t{1} << 54;
    struct Case {
        std::string line;
        // Empty means the line must be refused, and the fields below are then not compared.
        std::optional<std::int32_t> pid;
        double cpu = 0;
        std::uint64_t memory = 0;
        std::string name = "";
    };
    // Memory is read in KB, so 2048 becomes 2097152 bytes. Extra columns and a leading plus are
    // accepted, while a missing column, a negative size or a pid beyond 32 bits loses the line.
    const std::vector<Case> cases = {
        {"  123  12.5  2048", 123, 12.5, 2097152, "editor"},
        {"123 0.0 0 extra fields", 123, 0, 0, "editor"},
        {"+5 1 1", 5, 1, 1024, "tool"},
        {"6 0 1", 6, 0, 1024, "n\xEF\xBF\xBD"},
        {"9 0 1", 9, 0, 1024, "cut"},
        {"123 " + std::to_string(kb_limit - 1), std::nullopt},
        {"123 0 " + std::to_string(kb_limit - 1), 123, 0, (kb_limit - 1) * 1024, "editor"},
        {"123 0 " + std::to_string(kb_limit), std::nullopt},
        {"123 12.5", std::nullopt},
        {"- 1 1", std::nullopt},
        {"12a 1 1", std::nullopt},
        {"99999999999 1 1", std::nullopt},
        {"123 x 1", std::nullopt},
        {"123 1 -1", std::nullopt},
        {"77 1 1", std::nullopt},  // not inspectable
        {"8 1 1", std::nullopt},   // a path without a last component
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto row = parse_process_row(c.line, nullptr, instances);
        // This has to stop the test on a mismatch, because the pid is dereferenced below whenever
        // a row came back.
        ASSERT_EQ(row.has_value(), c.pid.has_value()) << c.line;
        if (!row) continue;
        EXPECT_EQ(row->pid, *c.pid) << c.line;
        EXPECT_DOUBLE_EQ(row->cpu, c.cpu) << c.line;
        EXPECT_EQ(row->memory_bytes, c.memory) << c.line;
        EXPECT_EQ(row->name, c.name) << c.line;
    }
    // With a set of listening pids, a line that parses well is still dropped when its pid is not
    // in the set.
    std::set<std::int32_t> listening{5};
    EXPECT_FALSE(parse_process_row("123 1 1", &listening, instances));
    EXPECT_TRUE(parse_process_row("5 1 1", &listening, instances));
}

// The tools work on these two fakes themselves, which is why a test can read requests and quits
// from them after a call. The object must outlive the tools made from it.
struct Listers {
    ScriptedChildProcesses children;
    ScriptedProcessInstances instances;
    ProcessTools tools() { return {children, instances}; }
};

TEST(ProcessListing, RunsPsInTheCLocaleAndKeepsItsOrder) {
    Listers t;
    t.instances.answer(30, program(3, "/bin/b"));
    t.instances.answer(10, program(1, "/bin/a"));
    // Pid 30 comes before 10 to show that rows are not sorted again. The carriage return is
    // tolerated and the broken line is skipped without failing the list.
    t.children.answer(kProcessLister, exited(0, "30 2.5 4\r\nbroken\n10 1 8\n"));
    auto list = list_processes(t.tools(), std::nullopt);
    ASSERT_TRUE(list) << list.error().message;
    ASSERT_EQ(list->rows.size(), 2u);
    EXPECT_EQ(list->rows[0].name, "b");
    EXPECT_EQ(list->rows[1].name, "a");
    EXPECT_TRUE(list->can_quit);
    auto request = t.children.requests().at(0);
    // The equals signs give ps empty column headings, so no header line has to be skipped.
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"-U", std::to_string(::getuid()), "-o", "pid=,pcpu=,rss="}));
    // The C locale keeps the decimal point in the cpu column. A locale with a decimal comma could
    // print 2,5 instead.
    EXPECT_EQ(request.environment, (std::vector<std::string>{"LC_ALL=C"}));
    EXPECT_EQ(process_list_json(*list).dump(),
              R"({"rows":[{"pid":30,"version":3,"name":"b","cpu":2.5,"memoryBytes":4096},)"
              R"({"pid":10,"version":1,"name":"a","cpu":1.0,"memoryBytes":8192}],"canQuit":true})");

    // Without instance support the list is still answered, and only the offer to quit goes away.
    t.instances.set_supported(false);
    EXPECT_FALSE(list_processes(t.tools(), std::nullopt)->can_quit);
}

// With no answer loaded the lister counts as a program that could not start, and the system's
// reason is appended. A lister that ran but exited with 1 gives a fixed sentence.
TEST(ProcessListing, ListerFailures) {
    Listers t;
    auto missing = list_processes(t.tools(), std::nullopt);
    EXPECT_EQ(missing.error().message, "Could not read processes: Could not start the program: No such file or directory");
    t.children.answer(kProcessLister, exited(1, ""));
    EXPECT_EQ(list_processes(t.tools(), std::nullopt).error().message, "Could not read your running processes.");
}

TEST(ProcessListing, APortNarrowsToItsListenersFirst) {
    Listers t;
    t.instances.answer(10, program(1, "/bin/server"));
    t.instances.answer(11, program(1, "/bin/other"));
    t.children.answer(kProcessLister, exited(0, "10 0 1\n11 0 1\n"));
    // Both pids are in the process list, but only 10 is reported as listening. Blanks around a pid
    // are trimmed and a line that is no number is ignored.
    t.children.answer(kOpenFilesLister, exited(0, " 10 \nnot a pid\n"));
    auto list = list_processes(t.tools(), 3000);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rows.size(), 1u);
    EXPECT_EQ(list->rows[0].pid, 10);
    // This is the first request, so lsof runs before ps. Its -a flag joins the conditions with
    // "and"; without it lsof would list files matching any one of them.
    EXPECT_EQ(t.children.requests().at(0).arguments,
              (std::vector<std::string>{"-nP", "-a", "-u", std::to_string(::getuid()), "-iTCP:3000", "-sTCP:LISTEN", "-t"}));

    // Nothing listens: lsof's status 1 with no output is an empty list, and
    // the process lister is not run.
    Listers quiet;
    quiet.children.answer(kOpenFilesLister, exited(1, ""));
    auto empty = list_processes(quiet.tools(), 3000);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->rows.empty());
    EXPECT_TRUE(empty->can_quit);
    EXPECT_EQ(quiet.children.requests().size(), 1u);

    Listers failing;
    // The same exit status 1 is a failure once there is error output, so silence is what marks an
    // empty result.
    failing.children.answer(kOpenFilesLister, exited(1, "", "lsof: WARNING"));
    EXPECT_EQ(list_processes(failing.tools(), 8080).error().message, "Could not check listening processes on port 8080.");
    Listers absent;
    EXPECT_EQ(list_processes(absent.tools(), 22).error().message,
              "Could not check port 22: Could not start the program: No such file or directory");
}

TEST(ProcessQuit, AnswersInTheUsersWords) {
    struct Case {
        native::InstanceAnswer answer;
        std::string error;
    };
    // The not_allowed answer has error number 0 and still reads "Operation not permitted", so that
    // text follows from the status. For refused the text comes from the error number.
    const std::vector<Case> cases = {
        {{InstanceCheck::ok, 0}, ""},
        {{InstanceCheck::ended_or_changed, 0}, "The selected process has ended or changed. Refresh and choose again."},
        {{InstanceCheck::unsupported, 0},
         "This version of macOS cannot signal a verified process instance. Use Activity Monitor to quit it."},
        {{InstanceCheck::not_allowed, 0}, "macOS declined the quit request: Operation not permitted"},
        {{InstanceCheck::refused, EMFILE}, "macOS declined the quit request: Too many open files"},
    };
    for (const auto& c : cases) {
        Listers t;
        t.instances.set_quit_answer(c.answer);
        // Pid 42 at version 7, forced and without a port, so no listener check comes before the
        // quit.
        Status quit = quit_process(t.tools(), {42, 7, true, std::nullopt});
        EXPECT_EQ(quit ? "" : quit.error().message, c.error);
        ASSERT_EQ(t.instances.quits().size(), 1u);
        EXPECT_EQ(t.instances.quits()[0].version, 7u);
        EXPECT_TRUE(t.instances.quits()[0].force);
    }
}

TEST(ProcessQuit, AProcessThatStoppedListeningIsNotSignalled) {
    Listers t;
    // Only 43 listens. The request for 42 must stop before a signal, and the one for 43 must pass,
    // which leaves one recorded quit.
    t.children.answer(kOpenFilesLister, exited(0, "43\n"));
    Status quit = quit_process(t.tools(), {42, 7, false, 3000});
    EXPECT_EQ(quit.error().message, "This process is no longer listening on port 3000. Refresh and choose again.");
    EXPECT_TRUE(t.instances.quits().empty());
    EXPECT_TRUE(quit_process(t.tools(), {43, 7, false, 3000}));
    EXPECT_EQ(t.instances.quits().size(), 1u);
}

}  // namespace
}  // namespace kova_desktop::utility::processes
