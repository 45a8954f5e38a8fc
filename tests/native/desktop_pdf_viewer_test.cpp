// The desktop's default PDF viewer, chosen through real desktop entries and
// a real mimeapps.list: a viewer started as our child is waited for (until a
// stop), a failing one is reported, and one that the desktop activates over
// D-Bus (no process of ours to wait for) counts as handed the file.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "native/pdf_documents.hpp"
#include "runtime/stop_signal.hpp"
#include "support/temp_dir.hpp"

namespace kova_desktop::native {
namespace {

using namespace std::chrono_literals;

// Points this process's desktop at `home` and makes the entry `entry_name`
// (its Exec and extra keys given) the default application for PDFs. The
// desktop's application lists are read once per process, so each suite
// runs in a process of its own.
void install_viewer_entry(const std::filesystem::path& home, const std::string& entry_name, const std::string& exec,
                          const std::string& extra_keys = "") {
    const auto data = home / "data";
    const auto config = home / "config";
    std::filesystem::create_directories(data / "applications");
    std::filesystem::create_directories(config);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::ofstream(data / "applications" / entry_name)
        << "[Desktop Entry]\nType=Application\nName=Test PDF viewer\nNoDisplay=true\nExec=" << exec
        << " %f\nMimeType=application/pdf;\n" << extra_keys;
    std::ofstream(config / "mimeapps.list") << "[Default Applications]\napplication/pdf=" << entry_name << "\n";
}

bool eventually(const std::function<bool()>& check) {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!check()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A viewer started as our child; what it does is read from the file `mode`
// beside it: "done" ends at once, "fail" ends with status 3, "stay" runs
// until it is killed.
class ChildPdfViewer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home_ = new testing::TempDir;
        const auto program = home() / "viewer";
        std::ofstream(program) << "#!/bin/sh\necho \"$1\" >> '" << (home() / "viewed.log").string() << "'\n"
                               << "case \"$(cat '" << (home() / "mode").string() << "')\" in\n"
                               << "  fail) exit 3 ;;\n"
                               << "  stay) echo $$ > '" << (home() / "viewer.pid").string() << "'; exec sleep 600 ;;\n"
                               << "esac\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        install_viewer_entry(home(), "kova-test-pdf-viewer.desktop", program.string());
    }
    static void TearDownTestSuite() {
        delete home_;
        home_ = nullptr;
    }
    static const std::filesystem::path& home() { return home_->path(); }

    void SetUp() override {
        std::filesystem::remove(home() / "viewed.log");
        std::ofstream(file_) << "%PDF-1.4\n";
    }
    void set_mode(const std::string& mode) { std::ofstream(home() / "mode") << mode; }

    static testing::TempDir* home_;
    std::filesystem::path file_ = home() / "report.pdf";
    std::unique_ptr<PdfDocuments> pdfs_ = make_desktop_pdf_documents();
};
testing::TempDir* ChildPdfViewer::home_ = nullptr;

TEST_F(ChildPdfViewer, AViewerThatEndsWellIsAHandOff) {
    set_mode("done");
    runtime::StopSignal never;
    EXPECT_TRUE(pdfs_->view_and_wait(file_, never).ok());
    EXPECT_EQ(read_all(home() / "viewed.log"), file_.string() + "\n");
}

TEST_F(ChildPdfViewer, AViewerThatFailsIsReported) {
    set_mode("fail");
    runtime::StopSignal never;
    auto viewed = pdfs_->view_and_wait(file_, never);
    ASSERT_FALSE(viewed.ok());
    EXPECT_EQ(viewed.error().message, "The PDF viewer ended with a failure.");
}

TEST_F(ChildPdfViewer, AStopEndsTheWaitAndLeavesTheViewerOpen) {
    set_mode("stay");
    std::filesystem::remove(home() / "viewer.pid");
    runtime::StopSignal stop;
    auto viewed = std::async(std::launch::async, [&] { return pdfs_->view_and_wait(file_, stop); });
    ASSERT_TRUE(eventually([&] { return !read_all(home() / "viewer.pid").empty(); }));
    stop.trigger();
    ASSERT_EQ(viewed.wait_for(30s), std::future_status::ready) << "quitting ends the wait";
    EXPECT_TRUE(viewed.get().ok());
    const pid_t viewer = std::stoi(read_all(home() / "viewer.pid"));
    EXPECT_EQ(::kill(viewer, 0), 0) << "the user's viewer stays open";
    ::kill(viewer, SIGKILL);
}

// A viewer entry that the desktop activates over the session bus (run
// under a bus of the test's own). Its Exec line would fail if it were
// started as a child instead.
class DBusPdfViewer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home_ = new testing::TempDir;
        install_viewer_entry(home_->path(), "org.kova.TestPdfViewer.desktop", "/bin/false", "DBusActivatable=true\n");
    }
    static void TearDownTestSuite() {
        delete home_;
        home_ = nullptr;
    }
    static testing::TempDir* home_;
};
testing::TempDir* DBusPdfViewer::home_ = nullptr;

TEST_F(DBusPdfViewer, AViewerActivatedOverDBusIsAHandOffNotAFailure) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "runs under dbus-run-session (pdf_viewer_dbus_tests)";
    const auto file = home_->path() / "report.pdf";
    std::ofstream(file) << "%PDF-1.4\n";
    runtime::StopSignal never;
    auto viewed = make_desktop_pdf_documents()->view_and_wait(file, never);
    EXPECT_TRUE(viewed.ok()) << viewed.error().message;
}

}  // namespace
}  // namespace kova_desktop::native
