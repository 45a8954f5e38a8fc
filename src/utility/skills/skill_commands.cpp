// The skills of the chat composer: listing, loading one, and choosing or
// forgetting the project whose skills come first. The file system work and
// the folder picker never hold the task that called.

#include <chrono>
#include <cstdlib>

#include "main/app.hpp"
#include "main/command.hpp"
#include "main/main_step.hpp"
#include "main/features.hpp"
#include "runtime/deadline.hpp"
#include "utility/settings/settings_store.hpp"
#include "utility/skills/skill_catalog.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

namespace fs = std::filesystem;
namespace skills = utility::skills;
using utility::UtilityState;

// An empty value under this key means that no project is chosen.
constexpr std::string_view kProjectSetting = "chatSkillProject";
constexpr const char* kPickerTitle = "Choose a project with .agent/skills or .agents/skills";

struct SkillPlace {
    fs::path home;
    std::optional<fs::path> project;
};

// The gate and the input of all three commands: the caller must be the chat or launcher window,
// with the launcher enabled. The setting is read anew on each call, so a project stored by one
// command is seen by the next.
Result<SkillPlace> skill_project_setting(CommandContext& call) {
    auto* state = call.app().state<UtilityState>();
    const std::string& label = call.window_label();
    if ((label != "chat" && label != "launcher") || !state || !state->launcher_enabled.load())
        return Error("Open AI in the enabled launcher to use skills");
    SkillPlace place;
    {
        // The block limits the storage lock to this one read; it is released before HOME is looked
        // up and before any folder is listed.
        auto db = state->store.lock();
        if (!db) return Error("Utility storage lock");
        const std::string project = utility::read_setting(**db, kProjectSetting, "");
        if (!project.empty()) place.project = fs::path(project);
    }
    const char* home = std::getenv("HOME");
    // An empty HOME is refused like a missing one, since the personal roots would become relative
    // paths.
    if (!home || !*home) return Error("unknown path");
    place.home = home;
    return place;
}

// Hands the work to the blocking pool and waits up to 24 hours for its answer; none by then
// becomes an error. The work may outlive the wait, so callers capture copies rather than
// references to their arguments.
template <class Work>
CommandOutcome on_blocking_pool(App& app, Work work) {
    auto answer = runtime::start_blocking(app.runtime().blocking(), std::move(work))
                      .wait_until(std::chrono::steady_clock::now() + std::chrono::hours(24));
    if (!answer) return Error("Skill work was interrupted");
    return std::move(*answer);
}

CommandOutcome utility_chat_skills(CommandContext& call) {
    SkillPlace place = KOVA_TRY(skill_project_setting(call));
    return on_blocking_pool(call.app(), [place]() -> CommandOutcome {
        return skills::skill_list_to_json(skills::discover_skills(place.home, place.project));
    });
}

struct SkillArgs {
    std::string id;
    std::string name;
};
constexpr auto describe(json::Tag<SkillArgs>) {
    return json::arguments<SkillArgs>(json::field("id", &SkillArgs::id), json::field("name", &SkillArgs::name));
}

CommandOutcome utility_chat_skill(CommandContext& call, const SkillArgs& args) {
    SkillPlace place = KOVA_TRY(skill_project_setting(call));
    return on_blocking_pool(call.app(), [place, args]() -> CommandOutcome {
        auto skill = skills::load_skill(place.home, place.project, args.id, args.name);
        if (!skill) return std::move(skill).error();
        return OrderedJson{{"name", skill->name}, {"instructions", skill->instructions}};
    });
}

struct ProjectArgs {
    bool clear = false;
};
constexpr auto describe(json::Tag<ProjectArgs>) {
    return json::arguments<ProjectArgs>(json::field("clear", &ProjectArgs::clear));
}

// The picker runs on the main thread; this waits for the user's answer.
Result<std::optional<std::string>> pick_folder(App& app, const std::string& window_label) {
    return choose_folder_from_task(app, window_label, std::string(kPickerTitle), std::nullopt,
                                   "The folder picker closed unexpectedly.");
}

// Call only after skill_project_setting has succeeded, which is where the state is tested for
// null. It takes the storage lock itself.
Status store_project(App& app, const std::string& value) {
    auto db = app.state<UtilityState>()->store.lock();
    if (!db) return Error("Utility storage lock");
    return utility::write_setting(**db, kProjectSetting, value);
}

CommandOutcome utility_chat_skill_project(CommandContext& call, const ProjectArgs& args) {
    // Only home is used from the place, but the call is also needed for its window and launcher
    // checks, even when clearing.
    SkillPlace place = KOVA_TRY(skill_project_setting(call));
    App& app = call.app();
    std::optional<fs::path> project;
    if (!args.clear) {
        auto picked = KOVA_TRY(pick_folder(app, call.window_label()));
        // No folder was chosen: the stored project stays, and the current list goes back, so the
        // caller gets the same kind of answer as after a change.
        if (!picked) return utility_chat_skills(call);
        // Both steps come before the store, so a remote location or a folder without skills leaves
        // the old setting in place.
        const fs::path folder = KOVA_TRY(skills::local_folder_of(*picked));
        project = KOVA_TRY(skills::project_of_picked_folder(folder));
    }
    // With clear set, project is still unset here and the empty string is written.
    KOVA_TRY(store_project(app, project ? project->string() : std::string()));
    // Lists with the new project directly instead of reading the setting back.
    return on_blocking_pool(app, [home = place.home, project]() -> CommandOutcome {
        return skills::skill_list_to_json(skills::discover_skills(home, project));
    });
}

}  // namespace

std::vector<CommandSpec> features::skills() {
    const CommandOptions utility_state{.states = {needs<UtilityState>("UtilityState")}};
    return {
        command("utility_chat_skill", Runs::task, &utility_chat_skill, utility_state),
        command("utility_chat_skill_project", Runs::task, &utility_chat_skill_project, utility_state),
        command("utility_chat_skills", Runs::task, &utility_chat_skills, utility_state),
    };
}

}  // namespace kova_desktop
