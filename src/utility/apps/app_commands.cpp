// The launcher's applications and built-in tools: the catalogue with usage
// figures, opening an application, and the tools' usage figures.

#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"
#include "utility/apps/app_usage.hpp"
#include "utility/apps/catalogue.hpp"
#include "utility/clock.hpp"
#include "utility/launcher_window/launcher_window.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using OrderedJson = nlohmann::ordered_json;
using utility::ApplicationCatalogue;
using utility::UtilityState;

struct OpenApp {
    std::string path;
    std::optional<std::string> alias;
};
constexpr auto describe(json::Tag<OpenApp>) {
    return json::record<OpenApp>("OpenApp", json::field("path", &OpenApp::path), json::field("alias", &OpenApp::alias));
}

// The catalogue and the store are locked one after the other, never together.
CommandOutcome launcher_apps(CommandContext& call) {
    // This list is a private copy. The usage figures go into it alone, so the entries in the
    // catalogue keep zero uses and no learned aliases. replace_catalogue compares whole entries,
    // and figures stored there would make each scan look like a change.
    std::vector<utility::LauncherApp> apps;
    {
        auto held = call.state<ApplicationCatalogue>().apps.lock();
        if (!held) return Error("Application cache lock");
        apps = **held;
    }
    {
        auto db = call.app().state<UtilityState>()->store.lock();
        if (!db) return Error("Utility storage lock");
        // Both statements are prepared once and reused for every application. The reader works on
        // the locked connection, so it has to stay inside this block.
        auto reader = utility::UsageReader::prepare(**db);
        if (!reader) return std::move(reader).error();
        for (auto& app : apps) {
            auto usage = reader->read(app.path);
            if (!usage) return std::move(usage).error();
            app.uses = usage->uses;
            app.last_used_at = usage->last_used_at;
            app.learned_aliases = std::move(usage->learned_aliases);
        }
    }
    OrderedJson out = OrderedJson::array();
    for (const auto& app : apps) out.push_back(utility::to_json(app));
    return out;
}

// Each lock is taken in a block of its own and released before the next step, so neither the
// launch nor the events run under a lock. The order matters: everything that can refuse the
// request comes before the launch, and the bookkeeping follows it.
CommandOutcome launcher_open(CommandContext& call, const InputArgs<OpenApp>& args) {
    App& app = call.app();
    auto* state = app.state<UtilityState>();
    const OpenApp& input = args.input;
    // A bad alias is refused before anything is started. Only the verdict is used here;
    // record_app_usage gets the raw text and normalises it again.
    if (input.alias) {
        auto alias = utility::validate_launcher_alias(*input.alias);
        if (!alias) return std::move(alias).error();
    }
    std::string session;
    {
        auto held = state->learning_session.lock();
        if (!held) return Error("Learning session lock");
        session = **held;
    }
    auto& catalogue = call.state<ApplicationCatalogue>();
    {
        auto held = catalogue.apps.lock();
        if (!held) return Error("Application cache lock");
        bool indexed = false;
        // Paths must match exactly, byte for byte. While the catalogue is still empty, every
        // request ends in the error below.
        for (const auto& entry : **held) indexed = indexed || entry.path == input.path;
        if (!indexed) return Error("Application is no longer indexed");
    }
    // Only entries of the catalogue reach the launcher, never a path the
    // page made up.
    if (!catalogue.index().launch(input.path)) return Error("Application could not be opened");
    {
        // Usage is counted only after the launch succeeded, so a refused launch leaves the figures
        // and the learned queries untouched.
        auto db = state->store.lock();
        if (!db) return Error("Utility storage lock");
        KOVA_TRY(utility::record_app_usage(**db, input.path, input.alias, session, utility::now_ms()));
    }
    app.events().emit_all("utility-apps-changed", Json(nullptr));
    // Without an alias no query was confirmed, so windows that show learned queries have nothing
    // to reload.
    if (input.alias) app.events().emit_all("utility-learning-changed", Json(nullptr));
    KOVA_TRY(utility::hide_launcher(app));
    return Json(nullptr);
}

// Answers one row per built-in tool in the order of kLauncherTools, including tools that were
// never used: those have 0 uses, a last use of 0 and no aliases. One failed read fails the whole
// answer.
CommandOutcome launcher_commands(CommandContext& call) {
    auto db = call.app().state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    auto reader = utility::UsageReader::prepare(**db);
    if (!reader) return std::move(reader).error();
    OrderedJson out = OrderedJson::array();
    for (auto tool : utility::kLauncherTools) {
        // Dereferencing without a check holds because the tool comes from kLauncherTools, the same
        // list launcher_tool_id searches. For "clipboard" the key read is "kova:clipboard", while
        // the row's id stays "clipboard".
        auto usage = reader->read(*utility::launcher_tool_id(tool));
        if (!usage) return std::move(usage).error();
        OrderedJson row = OrderedJson::object();
        row["id"] = std::string(tool);
        row["uses"] = usage->uses;
        row["lastUsedAt"] = usage->last_used_at;
        row["learnedAliases"] = std::move(usage->learned_aliases);
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace

std::vector<CommandSpec> features::apps() {
    // The two commands that call call.state<ApplicationCatalogue>() declare that need here.
    // launcher_commands reads only the store and is registered without it.
    const CommandOptions catalogue = {.states = {needs<ApplicationCatalogue>("ApplicationCatalogue")}};
    return {
        command("launcher_apps", Runs::main, &launcher_apps, catalogue),
        command("launcher_open", Runs::task, &launcher_open, catalogue),
        command("launcher_commands", Runs::main, &launcher_commands),
    };
}

}  // namespace kova_desktop
