// kova-invoke: runs application commands through the real gate and
// dispatcher without a window system, for tests.
//
//   kova-invoke [--data-dir DIR] [--window LABEL] [--settled] COMMAND [JSON] [-- [--window LABEL] [--settled] COMMAND [JSON]]…
//
// --settled makes a call wait until the background work started so far has
// finished (for example the first scan of the installed applications).
//
// Prints one JSON line per event or channel message, then {"ok":…} or
// {"error":…}; exits 0 (ok), 1 (error) or 2 (usage) for the last call.
//
// A JSON argument "@FILE" is read from that file: arguments larger than the
// system allows on a command line (a 20 MiB image) come that way.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/app.hpp"
#include "main/command_gate.hpp"
#include "main/startup.hpp"

namespace kova_desktop {
namespace {

class PrintingEvents final : public EventSink {
public:
    void emit_all(std::string_view event, const Json& payload) override { print_event(event, payload); }
    void emit_to(const std::vector<std::string>&, std::string_view event, const Json& payload) override {
        print_event(event, payload);
    }
    void send_channel(std::string_view, std::uint64_t id, const Json& message) override {
        print(Json{{"channel", id}, {"message", message}});
    }
    void print(const Json& line) {
        std::lock_guard lock(mutex_);
        std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
    }
    void print_raw(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::cout << line << '\n' << std::flush;
    }

private:
    void print_event(std::string_view event, const Json& payload) {
        print(Json{{"event", std::string(event)}, {"payload", payload}});
    }
    std::mutex mutex_;
};

struct Call {
    std::string window = "main";
    bool settled = false;
    std::string command;
    std::optional<std::string> payload;
};

int usage(const std::string& why) {
    std::cerr << "kova-invoke: " << why << "\n"
              << "usage: kova-invoke [--data-dir DIR] [--window LABEL] [--settled] COMMAND [JSON] [-- [--window LABEL] "
                 "[--settled] COMMAND [JSON]]...\n";
    return 2;
}

}  // namespace
}  // namespace kova_desktop

int main(int argc, char** argv) {
    using namespace kova_desktop;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<std::string> data_dir;
    std::vector<Call> calls(1);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        Call& current = calls.back();
        if (a == "--data-dir" && calls.size() == 1 && current.command.empty()) {
            if (++i >= args.size()) return usage("--data-dir needs a folder");
            data_dir = args[i];
        } else if (a == "--window" && current.command.empty()) {
            if (++i >= args.size()) return usage("--window needs a label");
            current.window = args[i];
        } else if (a == "--settled" && current.command.empty()) {
            current.settled = true;
        } else if (a == "--") {
            if (current.command.empty()) return usage("a call has no command");
            calls.emplace_back();
        } else if (current.command.empty()) {
            current.command = a;
        } else if (!current.payload) {
            current.payload = a;
        } else {
            return usage("unexpected argument " + a);
        }
    }
    if (calls.back().command.empty()) return usage("no command given");

    runtime::Runtime runtime;
    AppPaths paths = AppPaths::for_current_user();
    if (data_dir) paths.data_dir = *data_dir;
    PrintingEvents events;
    HeadlessWindows windows;
    App app(runtime, paths, events, windows, native::make_linux_platform());
    register_early_states(app);
    register_shell_states(app);
    if (auto ready = setup_headless(app); !ready) {
        std::cerr << "kova-invoke: set-up failed: " << ready.error().message << "\n";
        return 1;
    }

    int status = 0;
    for (const Call& spec : calls) {
        if (spec.settled) runtime.blocking().wait_idle();
        CommandCall call;
        call.name = spec.command;
        call.window_label = spec.window;
        std::string payload = spec.payload.value_or("{}");
        if (payload.starts_with('@')) {
            std::ifstream file(payload.substr(1), std::ios::binary);
            if (!file) return usage("cannot read " + payload.substr(1));
            payload.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        auto parsed = json::parse_payload(payload);
        if (!parsed) return usage("the JSON argument is not valid: " + parsed.error().message);
        call.payload = std::move(parsed).value();

        CommandOutcome answer = call_and_wait(app, std::move(call));
        if (answer.ok()) {
            if (answer.is_bytes()) {
                events.print(Json{{"ok", Json::binary(answer.bytes())}});
            } else {
                // Printed as text so that answers with a fixed member order keep it.
                events.print_raw("{\"ok\":" + answer.json_text() + "}");
            }
            status = 0;
        } else {
            events.print(Json{{"error", answer.error().value}});
            status = 1;
        }
    }
    // Let background work that the calls started (event fan-out, stores) finish.
    runtime.blocking().wait_idle();
    return status;
}
