#pragma once
// Test side of the scripted desktop helper: a program folder with the fake
// as "agent-desktop" beside its companion, the script folder, and the runs
// it recorded.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"

namespace kova_desktop::testing {

class FakeHelper {
public:
    FakeHelper() {
        std::filesystem::create_directories(programs());
        std::filesystem::create_directories(script_dir());
        std::filesystem::copy_file(FAKE_AGENT_DESKTOP, programs() / "agent-desktop");
        std::ofstream(programs() / "agent-desktop-macos-helper") << "";
        ::setenv("FAKE_AGENT_DESKTOP_DIR", script_dir().c_str(), 1);
    }
    std::filesystem::path programs() const { return dir_.path() / "bin"; }
    // What the application takes for its own program: the helper lies beside it.
    std::filesystem::path running_program() const { return programs() / "kova-desktop"; }
    std::filesystem::path script_dir() const { return dir_.path() / "script"; }

    // The replies to `command`, one per run, the last one repeating.
    void script(const std::string& command, const std::vector<nlohmann::json>& replies) {
        std::ofstream(script_dir() / (command + ".json")) << nlohmann::json(replies).dump();
        std::filesystem::remove(script_dir() / (command + ".count"));
    }
    static nlohmann::json ok(const nlohmann::json& data) {
        return {{"stdout", nlohmann::json{{"ok", true}, {"data", data}}.dump()}};
    }
    static nlohmann::json fail(const std::string& code, int exit = 1) {
        return {{"stdout", nlohmann::json{{"ok", false}, {"error", {{"code", code}}}}.dump()}, {"exit", exit}};
    }
    // A "Notes" window as the helper lists it, the window chat tests point
    // their tool calls at.
    static nlohmann::json notes_window(const std::string& title = "Todo") {
        return {{"id", "w-12"}, {"app_name", "Notes"}, {"title", title}, {"pid", 501u}, {"process_instance", "abc"},
                {"accessible", true}};
    }
    // The Notes window listed, and its snapshot: one button "Send" (@s1:e1).
    void script_notes_window() {
        script("list-windows", {ok(nlohmann::json::array({notes_window()}))});
        script("snapshot", {ok({{"app", "Notes"},
                                {"window", {{"id", "w-12"}, {"title", "Todo"}}},
                                {"snapshot_id", "s1"},
                                {"tree", {{"role", "window"},
                                          {"children", {{{"role", "button"}, {"name", "Send"}, {"ref_id", "@s1:e1"}}}}}},
                                {"complete", true}})});
    }

    std::vector<nlohmann::json> calls() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(script_dir() / "calls.jsonl");
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    std::vector<std::vector<std::string>> command_lines() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& call : calls()) out.push_back(call["argv"].get<std::vector<std::string>>());
        return out;
    }
    void clear_calls() { std::filesystem::remove(script_dir() / "calls.jsonl"); }

private:
    TempDir dir_;
};

}  // namespace kova_desktop::testing
