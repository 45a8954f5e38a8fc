/*
 * Presses Return in the Reminders title editor at most once per call and then watches for the
 * saved row. save_reminder first runs check_reminder_draft, which compares a fresh snapshot and
 * two direct queries of the control with the expected title. Failures before the press say that no
 * Return was sent; failures of the press itself leave the result uncertain, and later checks only
 * read the window.
 */
#include "utility/desktop_tools/reminders_save.hpp"

#include <thread>

namespace kova_desktop::utility::desktop_tools {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// The types are compared as well because the JSON library's equality treats numbers such as 1 and
// 1.0 as equal.
bool member_is(const Json& data, const char* key, const Json& expected) {
    if (!data.is_object()) return false;
    auto found = data.find(key);
    return found != data.end() && found->type() == expected.type() && *found == expected;
}

}  // namespace

bool is_system_reminders(std::uint32_t pid, const std::filesystem::path& reminders_program) {
    if (reminders_program.empty() || pid == 0) return false;
    std::error_code error;
    // The exe link names the program the process is running. If it cannot be resolved, for
    // instance because the process has ended, the answer is no.
    auto running = std::filesystem::canonical("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return false;
    auto expected = std::filesystem::canonical(reminders_program, error);
    if (error) return false;
    return running == expected;
}

Status check_reminder_draft(const DesktopSession& session, const DesktopWindow& window, const std::string& reference,
                            const std::string& title, const Interruption& interruption) {
    KOVA_TRY(verify_window_target(session, window, interruption));
    const RenderedSnapshot fresh = KOVA_TRY(snapshot_window(session, window, interruption));
    KOVA_TRY(check_reminder_title(fresh.reminders, title));
    // The snapshot knows titles by row; these two queries tie focus and text to this very
    // reference, and each reply must name it back.
    const Json focused = KOVA_TRY(call_sidecar(session, {"is", reference, "--property", "focused"}, interruption));
    const Json value = KOVA_TRY(call_sidecar(session, {"get", reference, "--property", "value"}, interruption));
    if (!member_is(focused, "ref", reference) || !member_is(focused, "result", true) ||
        !member_is(focused, "applicable", true) || !member_is(value, "ref", reference) ||
        !member_is(value, "value", title))
        return Error("The original reminder editor changed. No Return was sent.");
    return {};
}

Result<RenderedSnapshot> save_reminder(const DesktopSession& session, const DesktopWindow& window,
                                       const std::string& reference, const std::string& title,
                                       Clock::time_point action_deadline, const Interruption& interruption) {
    if (window.app != "Reminders") return Error("Save reminder requires Apple Reminders.");
    KOVA_TRY(check_reminder_draft(session, window, reference, title, interruption));
    // The draft check makes several helper runs, so the deadline is tested after it, at the last
    // point where giving up still means nothing was pressed.
    if (Clock::now() >= action_deadline) return Error("The window took too long to verify. No Return was sent.");
    auto pressed = call_sidecar(
        session, {"press", "return", "--app", "Reminders", "--window-id", window.window_id, "--headed"}, interruption);
    // A failed run does not prove that the key was not delivered, so the message warns against a
    // second Return.
    if (!pressed)
        return Error(pressed.error().message + " Saving the reminder is uncertain. Do not send Return again.");
    // Return has been sent: from here on nothing presses it again.
    for (int check = 0; check < 3; ++check) {
        // Three looks at most, the first at once and the others after a 300 ms pause each; a stop
        // signal ends the pause early.
        if (check > 0) {
            if (interruption.stop && interruption.stop->wait_for(300ms)) return Error(kStoppedSentence);
            if (!interruption.stop) std::this_thread::sleep_for(300ms);
        }
        auto fresh = snapshot_window(session, window, interruption);
        if (!fresh)
            return Error("Return was sent but the saved reminder could not be verified. " + fresh.error().message);
        if (reminder_saved_once(fresh->reminders, title)) return std::move(fresh).value();
    }
    return Error(
        "Return was sent once, but the expected saved reminder was not visible. Inspect Reminders before another "
        "action.");
}

}  // namespace kova_desktop::utility::desktop_tools
