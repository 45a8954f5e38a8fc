// The launcher's "Kill Process" page: listing the user's processes and
// quitting one of them.

#include <limits>

#include "main/app.hpp"
#include "main/command.hpp"
#include "main/features.hpp"
#include "runtime/deadline.hpp"
#include "utility/processes/process_list.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using namespace utility::processes;

struct QuitInput {
    std::int64_t pid = 0;  // a signed 32-bit process id, checked below
    std::uint32_t version = 0;
    bool force = false;
    std::optional<json::NonZeroPort> port;
};
constexpr auto describe(json::Tag<QuitInput>) {
    return json::record<QuitInput>("QuitRequest", json::field("pid", &QuitInput::pid),
                                   json::field("version", &QuitInput::version), json::field("force", &QuitInput::force),
                                   json::field("port", &QuitInput::port));
}

struct ListArgs {
    std::optional<json::NonZeroPort> port;
};
constexpr auto describe(json::Tag<ListArgs>) { return json::arguments<ListArgs>(json::field("port", &ListArgs::port)); }

json::SchemaRef quit_schema() { return json::schema_of<QuitInput>(); }

// The request as sent, checked against its schema before the body runs.
struct QuitArgs {
    Json input;
};
constexpr auto describe(json::Tag<QuitArgs>) {
    return json::arguments<QuitArgs>(json::field("input", &QuitArgs::input, &quit_schema));
}

// The schema reader lets unknown keys pass; a quit request names only its own.
Status only_known_keys(const Json& input) {
    if (!input.is_object()) return {};
    for (const auto& [key, value] : input.items())
        if (key != "pid" && key != "version" && key != "force" && key != "port")
            return Error("unknown field `" + key + "`, expected one of `pid`, `version`, `force`, `port`");
    return {};
}

Status require_process_launcher(App& app, const std::string& window_label) {
    const Error refused("Open the Kova launcher to manage your processes.");
    if (window_label != "launcher") return refused;
    auto* state = app.state<utility::UtilityState>();
    if (!state || !state->launcher_enabled.load(std::memory_order_relaxed)) return refused;
    return {};
}

// The listers are child processes: waiting for them must not hold a task
// thread, so the work runs on the blocking pool.
template <class Work>
CommandOutcome on_blocking_pool(App& app, Work work) {
    auto children = app.platform().processes;
    auto instances = app.platform().process_instances;
    if (!children || !instances) return Error("Process tools are not available.");
    auto answer = runtime::start_blocking(app.runtime().blocking(), [children, instances, work]() -> CommandOutcome {
                      return work(ProcessTools{*children, *instances});
                  }).wait_until(runtime::Deadline::max());
    if (!answer) return Error("The process task did not finish.");
    return std::move(*answer);
}

std::optional<std::uint16_t> port_of(const std::optional<json::NonZeroPort>& port) {
    if (!port) return std::nullopt;
    return port->value;
}

CommandOutcome launcher_processes(CommandContext& call, const ListArgs& args) {
    KOVA_TRY(require_process_launcher(call.app(), call.window_label()));
    auto port = port_of(args.port);
    return on_blocking_pool(call.app(), [port](const ProcessTools& tools) -> CommandOutcome {
        auto list = KOVA_TRY(list_processes(tools, port));
        return process_list_json(list);
    });
}

CommandOutcome launcher_quit_process(CommandContext& call, const QuitArgs& args) {
    KOVA_TRY(only_known_keys(args.input));
    KOVA_TRY(require_process_launcher(call.app(), call.window_label()));
    const auto input = json::convert<QuitInput>(args.input);
    if (input.pid < std::numeric_limits<std::int32_t>::min() || input.pid > std::numeric_limits<std::int32_t>::max())
        return Error("invalid value: integer `" + std::to_string(input.pid) + "`, expected i32");
    QuitRequest request;
    // Negative ids and ids of 0 or 1 name no process of this user: the quit
    // step refuses them like any other process that is not allowed.
    request.pid = static_cast<std::int32_t>(input.pid);
    request.version = input.version;
    request.force = input.force;
    request.port = port_of(input.port);
    return on_blocking_pool(call.app(), [request](const ProcessTools& tools) -> CommandOutcome {
        return quit_process(tools, request);
    });
}

}  // namespace

std::vector<CommandSpec> features::processes() {
    return {
        command("launcher_processes", Runs::task, &launcher_processes),
        command("launcher_quit_process", Runs::task, &launcher_quit_process),
    };
}

}  // namespace kova_desktop
