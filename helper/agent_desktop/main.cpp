// agent-desktop: reads and operates other applications' windows for the
// desktop tools. Run once per sub-command; writes one JSON object,
// {"ok": true, "data": …} or {"ok": false, "error": {"code": …}}, on
// standard output and nothing else.

#include <functional>
#include <map>

#include "accessibility.hpp"
#include "commands.hpp"
#include "reply.hpp"

namespace agent_desktop {
namespace {

using namespace std::chrono_literals;

struct SubCommand {
    CommandShape shape;
    bool reads_accessibility = true;
    std::function<Outcome<Json>(const Invocation&)> run;
};

const std::map<std::string, SubCommand>& sub_commands() {
    static const CommandShape action_shape{.optional_options = {"--timeout-ms"}, .min_positional = 1, .max_positional = 1};
    static const CommandShape text_action_shape{
        .optional_options = {"--timeout-ms"}, .min_positional = 2, .max_positional = 2};
    static const std::map<std::string, SubCommand> table = {
        {"list-windows", {{.optional_options = {"--timeout-ms", "--app"}}, true, list_windows}},
        {"snapshot",
         {{.required_options = {"--app", "--window-id"}, .optional_options = {"--max-depth", "--timeout-ms"}},
          true,
          snapshot}},
        {"screenshot",
         {{.required_options = {"--app", "--window-id"},
           .optional_options = {"--timeout-ms"},
           .min_positional = 1,
           .max_positional = 1},
          false,
          screenshot}},
        {"click", {action_shape, true, act}},
        {"check", {action_shape, true, act}},
        {"uncheck", {action_shape, true, act}},
        {"select", {action_shape, true, act}},
        {"expand", {action_shape, true, act}},
        {"collapse", {action_shape, true, act}},
        {"set-value", {text_action_shape, true, act}},
        {"type", {text_action_shape, true, act}},
        {"is",
         {{.required_options = {"--property"}, .optional_options = {"--timeout-ms"}, .min_positional = 1, .max_positional = 1},
          true,
          query_state}},
        {"get",
         {{.required_options = {"--property"}, .optional_options = {"--timeout-ms"}, .min_positional = 1, .max_positional = 1},
          true,
          query_value}},
        {"press",
         {{.required_options = {"--app", "--window-id"},
           .optional_options = {"--timeout-ms"},
           .flags = {"--headed"},
           .min_positional = 1,
           .max_positional = 1},
          false,
          press_key}},
    };
    return table;
}

// Without --timeout-ms a run still ends before the application's own limit
// for one run (12 seconds).
constexpr auto default_timeout = 10000ms;

int run(const std::vector<std::string>& words) {
    ReplyChannel reply;
    auto line = parse_command_line(words);
    if (!line.ok()) return reply.fail(line.failure(), exit_usage);
    auto found = sub_commands().find(line.value().command);
    if (found == sub_commands().end())
        return reply.fail({codes::invalid_arguments, "Unknown sub-command."}, exit_usage);
    const SubCommand& command = found->second;
    if (auto fault = check_shape(line.value(), command.shape)) return reply.fail(*fault, exit_usage);
    auto timeout = timeout_option(line.value(), default_timeout);
    if (!timeout.ok()) return reply.fail(timeout.failure(), exit_usage);

    reply.arm_deadline(timeout.value());
    auto deadline = std::chrono::steady_clock::now() + timeout.value();
    auto display = open_display();
    if (!display.ok()) return reply.fail(display.failure());
    if (command.reads_accessibility) {
        // A call to a hung application is left waiting past the deadline,
        // where the run answers TIMEOUT: a call limit of its own would race
        // the deadline and could read the silence as a missing element.
        int limit = static_cast<int>(timeout.value().count()) + 2000;
        atspi_set_timeout(limit, limit);
        if (auto fault = connect_accessibility(display.value().get())) return reply.fail(*fault);
    }
    auto data = command.run(Invocation{line.value(), display.value().get(), deadline});
    if (!data.ok()) return reply.fail(data.failure());
    return reply.succeed(data.value());
}

}  // namespace
}  // namespace agent_desktop

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    return agent_desktop::run(words);
}
