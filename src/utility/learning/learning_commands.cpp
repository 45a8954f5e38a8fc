// Learned launcher shortcuts: the list, forgetting and allowing a query,
// undoing the last change, and counting the use of a built-in tool.

#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"
#include "utility/apps/app_usage.hpp"
#include "utility/clock.hpp"
#include "utility/learning/learned_shortcuts.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace utility::learning {

// Listed in the order of the enumerators, forget and then allow; a new action needs its name at
// the matching position.
constexpr std::string_view kChangeActionNames[] = {"forget", "allow"};
constexpr auto describe(json::Tag<ChangeAction>) {
    return json::words<ChangeAction>("ChangeAction", kChangeActionNames);
}

}  // namespace utility::learning

namespace {

using utility::UtilityState;
using utility::learning::ChangeAction;
using utility::learning::LearningList;

struct ChangeInput {
    std::string query;
    ChangeAction action = ChangeAction::forget;
    // Unsigned here, while stored revisions are signed; launcher_change_learning converts it.
    std::uint64_t revision = 0;
};
constexpr auto describe(json::Tag<ChangeInput>) {
    return json::record<ChangeInput>("ChangeInput", json::field("query", &ChangeInput::query),
                                     json::field("action", &ChangeInput::action),
                                     json::field("revision", &ChangeInput::revision));
}

struct UndoLearning {
    std::string token;
};
constexpr auto describe(json::Tag<UndoLearning>) {
    return json::record<UndoLearning>("UndoLearning", json::field("token", &UndoLearning::token));
}

struct OpenCommand {
    std::string id;
    std::optional<std::string> alias;
};
constexpr auto describe(json::Tag<OpenCommand>) {
    return json::record<OpenCommand>("OpenCommand", json::field("id", &OpenCommand::id),
                                     json::field("alias", &OpenCommand::alias));
}

// Runs one learning operation under the store lock; the windows hear of a
// change only after the lock is released.
template <class Operation>
CommandOutcome with_store(App& app, Operation operation, bool changes) {
    // Starts as an error only so that it can be declared outside the locked block; the operation's
    // result replaces it.
    Result<LearningList> list = Error("Utility storage lock");
    {
        // The guard lives until the end of this block, which sets how long the lock is held. Of
        // the two dereferences below, the first opens the Result and the second reaches the
        // connection.
        auto db = app.state<UtilityState>()->store.lock();
        if (!db) return Error("Utility storage lock");
        list = operation(**db);
    }
    // A failed operation returns before the events, so windows are told only of changes that
    // succeeded.
    if (!list) return std::move(list).error();
    if (changes) {
        // Both events carry null: they say that something changed, not what. The caller gets the
        // new list as its answer.
        app.events().emit_all("utility-apps-changed", Json(nullptr));
        app.events().emit_all("utility-learning-changed", Json(nullptr));
    }
    return utility::learning::learning_list_json(*list);
}

// Passes false because reading changes nothing; announcing it could make windows that reload on
// the event read without end.
CommandOutcome launcher_learning(CommandContext& call) {
    return with_store(call.app(), [](auto& db) { return utility::learning::read_learning(db); }, false);
}

CommandOutcome launcher_change_learning(CommandContext& call, const InputArgs<ChangeInput>& args) {
    const ChangeInput& input = args.input;
    // Capturing the input by reference works because with_store runs the operation before it
    // returns.
    return with_store(
        call.app(),
        [&input](auto& db) {
            // A revision too large for the signed type turns negative, for example 2^64 - 1 into
            // -1. Revisions written by this feature start at 1, so the change is refused as
            // outdated.
            return utility::learning::change_shortcut(db, input.query, input.action,
                                                      static_cast<std::int64_t>(input.revision), utility::now_ms());
        },
        true);
}

CommandOutcome launcher_undo_learning(CommandContext& call, const InputArgs<UndoLearning>& args) {
    const std::string& token = args.input.token;
    return with_store(call.app(), [&token](auto& db) { return utility::learning::undo_shortcut_change(db, token); },
                      true);
}

// Does not go through with_store: record_tool_use takes the app itself, and this command sends no
// events and answers null on success instead of the learning list.
CommandOutcome launcher_record_command(CommandContext& call, const InputArgs<OpenCommand>& args) {
    KOVA_TRY(utility::record_tool_use(call.app(), args.input.id, args.input.alias));
    return Json(nullptr);
}

}  // namespace

// A command added here that alters the rows should pass true to with_store, or open windows keep
// showing the old list.
std::vector<CommandSpec> features::learning() {
    return {
        command("launcher_change_learning", Runs::main, &launcher_change_learning),
        command("launcher_learning", Runs::main, &launcher_learning),
        command("launcher_record_command", Runs::main, &launcher_record_command),
        command("launcher_undo_learning", Runs::main, &launcher_undo_learning),
    };
}

}  // namespace kova_desktop
