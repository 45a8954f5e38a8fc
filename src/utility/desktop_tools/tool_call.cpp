/*
 * Carries out one desktop tool call of a chat message and reports its progress as activities.
 * execute_desktop_tool_call admits the call, publishes "running", hands over to
 * run_desktop_tool_call and publishes the result. That function checks the window and arguments,
 * asks the user before an action, acts, then takes a fresh snapshot and, where it can, a
 * screenshot. DesktopTurn carries state between calls: the references and reminder rows of the
 * last snapshot, the used call ids, and writes_stopped, which holds back further actions after one
 * that did not finish.
 */
#include "utility/desktop_tools/tool_call.hpp"

#include <set>

#include "utility/desktop_tools/ax_snapshot.hpp"
#include "utility/desktop_tools/reminders_save.hpp"
#include "utility/desktop_tools/window_screenshot.hpp"

namespace kova_desktop::utility::desktop_tools {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// Call ids and values are measured in bytes, so text outside ASCII reaches these limits with fewer
// characters.
constexpr std::size_t kMaxCallIdBytes = 120;
constexpr std::size_t kMaxCallsPerMessage = 12;
constexpr std::size_t kMaxValueBytes = 2000;

// ReadArgs: {"window": text} and nothing else, or [text].
std::optional<std::string> read_args(const Json& arguments) {
    if (arguments.is_array()) {
        if (arguments.size() != 1 || !arguments[0].is_string()) return std::nullopt;
        return arguments[0].get<std::string>();
    }
    // A size of 1 together with a found "window" rules out any other key.
    if (!arguments.is_object() || arguments.size() != 1) return std::nullopt;
    auto window = arguments.find("window");
    if (window == arguments.end() || !window->is_string()) return std::nullopt;
    return window->get<std::string>();
}

// ActArgs: window, action, ref (texts) and an optional value (text or null);
// no other key. The array form lists the four values in this order.
std::optional<ActArgs> act_args(const Json& arguments) {
    ActArgs args;
    auto text = [](const Json& v, std::string& into) {
        if (!v.is_string()) return false;
        into = v.get<std::string>();
        return true;
    };
    // Null and an absent value both leave args.value empty; only another type is an error.
    auto value = [&](const Json& v) {
        if (v.is_null()) return true;
        if (!v.is_string()) return false;
        args.value = v.get<std::string>();
        return true;
    };
    if (arguments.is_array()) {
        if (arguments.size() < 3 || arguments.size() > 4) return std::nullopt;
        if (!text(arguments[0], args.window) || !text(arguments[1], args.action) || !text(arguments[2], args.ref))
            return std::nullopt;
        if (arguments.size() == 4 && !value(arguments[3])) return std::nullopt;
        return args;
    }
    if (!arguments.is_object()) return std::nullopt;
    // Unknown keys are refused rather than ignored, so a misspelt key cannot pass unnoticed.
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        if (it.key() != "window" && it.key() != "action" && it.key() != "ref" && it.key() != "value") return std::nullopt;
    auto window = arguments.find("window");
    auto action = arguments.find("action");
    auto ref = arguments.find("ref");
    if (window == arguments.end() || action == arguments.end() || ref == arguments.end()) return std::nullopt;
    if (!text(*window, args.window) || !text(*action, args.action) || !text(*ref, args.ref)) return std::nullopt;
    if (auto v = arguments.find("value"); v != arguments.end() && !value(*v)) return std::nullopt;
    return args;
}

// Quotes the text as JSON, so that quotes and line breaks in it stay visible as escapes in a
// summary. Invalid UTF-8 is replaced, since the library's default is to throw.
std::string json_string(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

bool stopped(const Interruption& interruption) { return interruption.stop && interruption.stop->triggered(); }

// Waits for the user's answer: true (allow), false (deny), or nothing when
// the wait ended without one.
std::optional<bool> wait_for_answer(const ApprovalReceiver& receiver, const Interruption& interruption) {
    auto until = Clock::now() + kApprovalWait;
    // The wait ends at the call deadline if that comes before the approval limit.
    if (interruption.call_deadline && *interruption.call_deadline < until) until = *interruption.call_deadline;
    while (true) {
        // Slices of at most 100 ms let the loop see a stop between waits. A receiver closed
        // without an answer gives nothing, which the caller keeps apart from a refusal.
        auto slice = std::min(until, Clock::now() + 100ms);
        auto outcome = receiver.wait_until(slice);
        if (outcome) return outcome->closed ? std::nullopt : outcome->value;
        if (stopped(interruption) || Clock::now() >= until) return std::nullopt;
    }
}

}  // namespace

// Builds the JSON the chat shows for one state of a call. The focusesWindow mark appears only
// while a confirm-reminder waits for approval, as that action brings Reminders to the front; the
// image is added only when there is one.
Json desktop_activity(const ActivityInput& input) {
    Json activity = Json::object();
    activity["id"] = input.call_id;
    activity["name"] = input.name;
    activity["window"] = input.app + " \u00b7 " + input.title;
    activity["status"] = input.status;
    activity["summary"] = input.summary;
    if (input.status == "approval" && input.name == "desktop_act" && input.arguments.is_object()) {
        auto action = input.arguments.find("action");
        if (action != input.arguments.end() && action->is_string() && *action == "confirm-reminder")
            activity["focusesWindow"] = true;
    }
    if (input.image) activity["image"] = "data:image/jpeg;base64," + *input.image;
    return activity;
}

// Splits the actions into those that must come without a value and the two that need one. An empty
// text is a valid value, and one of 2000 bytes still passes. A NUL is refused because the value
// becomes a C string argument of the helper and would be cut off there.
Status validate_act_args(const ActArgs& args) {
    static const std::set<std::string> plain = {"click", "check", "uncheck", "select", "expand", "collapse",
                                                "confirm-reminder"};
    if (plain.count(args.action)) {
        if (args.value) return Error("Unsupported desktop action or value.");
        return {};
    }
    if (args.action == "type" || args.action == "set-value") {
        if (!args.value || args.value->size() > kMaxValueBytes || args.value->find('\0') != std::string::npos)
            return Error("Unsupported desktop action or value.");
        return {};
    }
    return Error("Unsupported desktop action or value.");
}

// For example, the value milk gives: with "milk", after a leading space. No value gives an empty
// text, so the caller can append the result as it is.
std::string with_value_suffix(const std::optional<std::string>& value) {
    if (!value) return "";
    return " with " + json_string(*value);
}

// The last sentence also covers unknown names, because this text is published before the name has
// been checked.
std::string running_summary(const std::string& name) {
    if (name == "desktop_snapshot") return "Reading the selected window\u2026";
    if (name == "desktop_screenshot") return "Capturing the selected window\u2026";
    return "Preparing a desktop action\u2026";
}

// Every path starts by confirming that the window is still the chosen one. Reads then go straight
// to the snapshot; actions pass the checks, the approval and the sending first. Errors are
// returned without being published, as the caller does that.
Result<DesktopToolOutcome> run_desktop_tool_call(DesktopTurn& turn, const DesktopWindow& target,
                                                 const std::string& call_id, const std::string& name,
                                                 const Json& arguments, const ActivityPublisher& publish,
                                                 Clock::time_point action_deadline, const Interruption& interruption) {
    const DesktopSession& session = *turn.session;
    KOVA_TRY(verify_window_target(session, target, interruption));
    if (name != "desktop_act" && name != "desktop_snapshot" && name != "desktop_screenshot")
        return Error("Unsupported desktop tool.");

    std::optional<RenderedSnapshot> fresh;
    std::optional<std::string> act_summary;
    bool reminder_saved = false;
    if (name != "desktop_act") {
        auto window = read_args(arguments);
        if (!window) return Error("Invalid desktop read arguments.");
        // The caller picked target from the arguments itself; this compares the strictly parsed
        // window with it once more.
        if (*window != target.target_id) return Error("The window was not selected.");
    } else {
        auto args = act_args(arguments);
        if (!args) return Error("Invalid desktop action arguments.");
        KOVA_TRY(validate_act_args(*args));
        // Only actions are held back here. Reads still work, so the state can be inspected, but
        // they do not clear the flag.
        if (turn.writes_stopped)
            return Error(
                "Desktop writes stopped for this message. Inspect the current state before starting another action.");
        // The model names controls only through the latest snapshot's
        // references: its own text is never a command or a path.
        auto table = turn.refs.find(args->window);
        if (args->window != target.target_id || table == turn.refs.end() || !table->second.count(args->ref))
            return Error("This control is outside the latest snapshot of the selected window.");
        // The label is copied now because the reference table is erased before the action is sent.
        const std::string label = table->second.at(args->ref);
        const bool reminder = args->action == "confirm-reminder";
        std::string title;
        if (reminder) {
            // validate_act_args has already refused a text value. This also refuses an explicit
            // null, which act_args reads as no value.
            if (arguments.is_object() && arguments.contains("value"))
                return Error("Save reminder takes no text or key arguments.");
            if (target.app != "Reminders" || !is_system_reminders(target.pid, turn.reminders_program))
                return Error("Save reminder requires the selected window of Apple Reminders.");
            // The title comes from the stored snapshot, not from the arguments, and the reference
            // must be that of a focused draft. The live window is then compared with it before the
            // user is asked.
            auto rows = turn.reminder_data.find(target.target_id);
            auto draft = rows == turn.reminder_data.end() ? std::nullopt : focused_reminder_title(rows->second, args->ref);
            if (!draft) return Error("Select the focused, editable reminder title from the latest snapshot.");
            title = *draft;
            KOVA_TRY(check_reminder_draft(session, target, args->ref, title, interruption));
        }
        // This sentence is what the user approves, for example: type "Search" with "milk". It is
        // reused in the result, so both describe the same action.
        const std::string summary =
            reminder ? "Bring Reminders forward and press Return to save " + json_string(title) + "."
                     : args->action + " " + json_string(label) + with_value_suffix(args->value);
        // Set before the approval is asked for and cleared only near the end. Any return in
        // between, such as a refusal, an expired approval, a failed send or a failed snapshot,
        // therefore blocks later actions of this turn, while errors above this line do not.
        turn.writes_stopped = true;

        const ApprovalKey key{turn.request_id, call_id};
        // The receiver is registered before the request is published, so an answer cannot arrive
        // ahead of it. From here on, both ways out of the wait must forget the key.
        ApprovalReceiver receiver = KOVA_TRY(register_desktop_approval(*turn.approvals, key));
        ActivityInput approval{call_id, name, target.app, target.title, arguments, "approval", summary, std::nullopt};
        if (auto published = publish(approval); !published) {
            forget_desktop_approval(*turn.approvals, key);
            return std::move(published).error();
        }
        auto answer = wait_for_answer(receiver, interruption);
        forget_desktop_approval(*turn.approvals, key);
        // Tested before the answer is looked at, so an approval that comes in at or after the call
        // deadline starts nothing.
        if (interruption.call_deadline && Clock::now() >= *interruption.call_deadline) return Error(kCallTimedOut);
        if (!answer) return Error("Desktop approval expired or the turn stopped.");
        if (!*answer) return Error("You declined this desktop action.");

        // The user may have taken a long time to answer, so the window is checked again before
        // anything is sent.
        KOVA_TRY(verify_window_target(session, target, interruption));
        // The action can change the controls, so the old references and rows go before it is sent.
        // If it then fails, the model cannot use them and needs a new snapshot.
        turn.refs.erase(target.target_id);
        turn.reminder_data.erase(target.target_id);
        if (reminder) {
            // The process is checked again as well, since its id could belong to another program
            // by now.
            if (!is_system_reminders(target.pid, turn.reminders_program))
                return Error("Reminders changed before approval. No Return was sent.");
            // save_reminder returns the very snapshot in which it saw the saved row, so no second
            // one is taken below.
            fresh = KOVA_TRY(save_reminder(session, target, args->ref, title, action_deadline, interruption));
            reminder_saved = true;
        } else {
            // The deadline counts from the start of the call, so time spent waiting for approval
            // is included.
            if (Clock::now() >= action_deadline) return Error("The window took too long to verify. No action was sent.");
            // By the usual convention the double dash ends the options, so that a value such as -5
            // is not read as one. The 4000 ms handed over lie well inside the 12 seconds
            // call_sidecar allows a run.
            std::vector<std::string> command{args->action, "--timeout-ms", "4000", "--", args->ref};
            if (args->value) command.push_back(*args->value);
            auto sent = call_sidecar(session, command, interruption);
            if (!sent) {
                // A stop and the call timeout are passed on unchanged. Other failures get the
                // warning, because the action may have reached the app before the run failed.
                if (sent.error().message == kStoppedSentence || sent.error().message == kCallTimedOut)
                    return std::move(sent).error();
                return Error(sent.error().message + " Delivery is uncertain. Inspect the window before retrying.");
            }
        }
        act_summary = summary;
    }

    if (!fresh) fresh = KOVA_TRY(snapshot_window(session, target, interruption));
    // A screenshot reply holds only an image, so the model never sees the references of this
    // snapshot. The ones it last saw stay in force.
    if (name != "desktop_screenshot") {
        turn.refs[target.target_id] = fresh->refs;
        turn.reminder_data[target.target_id] = fresh->reminders;
    }

    std::optional<std::string> image;
    std::optional<std::string> screenshot_failure;
    // No capture is attempted when the snapshot reports a secure field. For a snapshot or an
    // action this only costs the picture; the call itself goes on.
    if (fresh->secure) {
        screenshot_failure = "The window contains a secure field.";
    } else {
        auto shot = capture_window_screenshot(session, target, interruption);
        if (shot) {
            // If the window changed during the capture, the picture may show something else, so
            // the whole call fails instead of returning it.
            KOVA_TRY(verify_window_target(session, target, interruption));
            image = std::move(shot).value();
        } else {
            if (stopped(interruption)) return std::move(shot).error();
            screenshot_failure = shot.error().message;
        }
    }

    DesktopToolOutcome outcome;
    if (name == "desktop_screenshot") {
        // Here the picture is the whole result, so its failure is the call's failure. The other
        // two tools mention it in their summary instead.
        if (screenshot_failure) return Error(*screenshot_failure);
        outcome.value = Json{{"ok", true},
                             {"window", target.target_id},
                             {"image", Json{{"mimeType", "image/jpeg"}, {"data", *image}}}};
        outcome.summary = "Window screenshot";
        outcome.image = image;
        return outcome;
    }
    outcome.value = fresh->json;
    if (name == "desktop_snapshot") {
        outcome.summary = "Window inspected";
    } else {
        // Reached only after the action was sent and the window was read again, so the next action
        // starts from references the model is about to receive.
        turn.writes_stopped = false;
        outcome.value["action"] = *act_summary;
        outcome.value["verification"] =
            reminder_saved ? "Exactly one matching saved reminder row was observed after the title editor closed."
                           : "Inspect the fresh window elements to confirm the intended effect.";
        outcome.summary = reminder_saved ? *act_summary + " Saved row verified." : *act_summary + " \u00b7 window inspected";
    }
    if (screenshot_failure)
        outcome.summary += " \u00b7 Screenshot unavailable: " + *screenshot_failure;
    else
        outcome.image = image;
    return outcome;
}

// Returns an Error when the call is not admitted, the turn is stopped or an activity cannot be
// published. Other failures come back as a value with "ok": false and a sentence, so the model can
// read them and continue.
Result<Json> execute_desktop_tool_call(DesktopTurn& turn, const std::string& call_id, const std::string& name,
                                       const Json& arguments, const ActivityPublisher& publish) {
    // At most 12 different ids are accepted per turn: with 12 in the set, a thirteenth call is
    // refused even if its id is new.
    if (call_id.empty() || call_id.size() > kMaxCallIdBytes || turn.used_call_ids.size() >= kMaxCallsPerMessage ||
        turn.used_call_ids.count(call_id))
        return Error("Duplicate or excessive desktop tool call.");
    // Recorded before the window is looked up, so a call that fails from here on still uses up its
    // id and one of the places.
    turn.used_call_ids.insert(call_id);

    std::string window_id;
    if (arguments.is_object())
        if (auto window = arguments.find("window"); window != arguments.end() && window->is_string())
            window_id = window->get<std::string>();
    auto chosen = turn.windows.find(window_id);
    if (chosen == turn.windows.end()) return Error("That window was not selected for this turn.");
    const DesktopWindow target = chosen->second;

    ActivityInput activity{call_id, name, target.app, target.title, arguments, "running", running_summary(name),
                           std::nullopt};
    KOVA_TRY(publish(activity));

    // The clock starts after the running activity is out. Both limits count from this one moment.
    const auto started = Clock::now();
    Interruption interruption{&turn.stop, started + kCallLimit};
    auto outcome = run_desktop_tool_call(turn, target, call_id, name, arguments, publish, started + kActionWindow,
                                         interruption);
    // A stopped turn publishes no closing activity, even if the call had finished.
    if (turn.stop.triggered()) return Error(kStoppedSentence);
    // A result that arrives after the limit is reported as timed out, even when it succeeded.
    const bool late = Clock::now() >= started + kCallLimit;
    if (outcome && !late) {
        activity.status = "done";
        activity.summary = outcome->summary;
        activity.image = outcome->image;
        KOVA_TRY(publish(activity));
        return outcome->value;
    }
    // The error is read only when the call was not late. In that case the outcome must have
    // failed, since success has already returned above.
    const std::string sentence = late ? std::string(kCallTimedOut) : outcome.error().message;
    activity.status = "error";
    activity.summary = sentence;
    KOVA_TRY(publish(activity));
    return Json{{"ok", false}, {"error", sentence}};
}

}  // namespace kova_desktop::utility::desktop_tools
