/*
 * Holds the checks that Arena commands run before they touch the queue or the service. Each
 * returns an empty Status on success or one fixed sentence on refusal, and none changes any state.
 */
#include "utility/arena/arena_rules.hpp"

#include "utility/chat_queue/follow_up_text.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::arena {
namespace {

constexpr std::size_t kMaxIdBytes = 120;
constexpr std::size_t kMaxFollowupBytes = 48000;
constexpr std::size_t kMaxFollowupUnits = 12000;

}  // namespace

Status require_arena_surface(App& app, std::string_view window_label) {
    if (window_label != "chat" && window_label != "launcher") return Error(kWrongSurface);
    auto* state = app.state<UtilityState>();
    // A missing UtilityState is treated like a disabled launcher, even for a call from the chat
    // window.
    if (!state || !state->launcher_enabled.load()) return Error(kWrongSurface);
    return {};
}

Status validate_arena_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdBytes) return Error(kInvalidArenaId);
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return Error(kInvalidArenaId);
    }
    return {};
}

Status validate_arena_followup(std::string_view text) {
    // The byte limit bounds the text before its units are counted. 12,000 three-byte characters
    // are 36,000 bytes and pass both limits; 12,001 ASCII letters pass this one but fail the next.
    if (text.size() > kMaxFollowupBytes || !chat_queue::has_visible_character(text)) return Error(kBadFollowup);
    if (chat_queue::utf16_length(text) > kMaxFollowupUnits) return Error(kBadFollowup);
    return {};
}

std::string other_surface(std::string_view window_label) { return window_label == "chat" ? "launcher" : "chat"; }

}  // namespace kova_desktop::utility::arena
