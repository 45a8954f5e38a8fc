// Images attached to and shown in chat: pasted images stored as clipboard
// entries, chart pictures copied to the clipboard, and the pictures stored
// with a workspace conversation's turns.

#include <chrono>

#include "connection/workspace_request.hpp"
#include "main/app.hpp"
#include "main/command.hpp"
#include "main/common_arguments.hpp"
#include "main/features.hpp"
#include "runtime/deadline.hpp"
#include "utility/clipboard/pasting.hpp"
#include "utility/image_input/pasted_image.hpp"
#include "utility/image_input/remote_image.hpp"
#include "utility/launcher_surface.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop {
namespace {

using Json = nlohmann::json;
using utility::UtilityState;

// Argument of both the attach and the copy command; data has to be a Base64 image data URL, which
// decode_pasted_image checks.
struct ImageInput {
    std::string data;
};
constexpr auto describe(json::Tag<ImageInput>) {
    return json::record<ImageInput>("ImageInput", json::field("data", &ImageInput::data));
}

struct TurnImageArgs {
    std::string conversation_id;
    std::string turn_id;
    // The type admits 0 to 255, but the command accepts only 0 and 1.
    std::uint8_t index = 0;
};
constexpr auto describe(json::Tag<TurnImageArgs>) {
    return json::arguments<TurnImageArgs>(json::field("conversationId", &TurnImageArgs::conversation_id),
                                          json::field("turnId", &TurnImageArgs::turn_id),
                                          json::field("index", &TurnImageArgs::index));
}

// Blocking work whose thread never answers (it threw) is reported with the
// caller's sentence; nothing waits for ever on a lost job.
template <class Work>
auto on_blocking_pool(App& app, Work work) {
    // The returned value has two layers: the outer one is empty when no answer came within the
    // hour, the inner one is the work's own result. Callers have to test the outer layer before
    // they look into the inner one.
    return runtime::start_blocking(app.runtime().blocking(), std::move(work))
        .wait_until(std::chrono::steady_clock::now() + std::chrono::hours(1));
}

// Identifiers placed into a service path: 1 to 120 ASCII letters, digits, "_" or "-".
bool path_identifier(const std::string& id) {
    if (id.empty() || id.size() > 120) return false;
    for (char c : id) {
        // A slash, dot, percent sign or question mark is refused, so an id stays a single path
        // segment and cannot change which resource the request names.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

struct RemoteImageArgs {
    std::string url;
};
constexpr auto describe(json::Tag<RemoteImageArgs>) {
    return json::arguments<RemoteImageArgs>(json::field("url", &RemoteImageArgs::url));
}

bool chat_surface(const std::string& label) { return label == "chat" || label == "launcher"; }

CommandOutcome utility_chat_attach_image(CommandContext& call, const InputArgs<ImageInput>& args) {
    App& app = call.app();
    // The work owns a copy of the text, because it runs on another thread and should not depend on
    // the command's arguments.
    auto stored = on_blocking_pool(app, [&app, data = args.input.data]() -> Result<OrderedJson> {
        // Decoding comes before the lock is taken, so a large picture does not block the clipboard
        // store while it is converted.
        auto image = utility::image_input::decode_pasted_image(data);
        if (!image) return std::move(image).error();
        auto* state = app.state<UtilityState>();
        if (!state) return Error("Utility storage lock");
        auto db = state->store.lock();
        if (!db) return Error("Utility storage lock");
        auto entry = utility::image_input::store_pasted_image(**db, state->clipboard_folder, *image);
        if (!entry) return std::move(entry).error();
        // Sent while the lock is held, so that windows reading the history
        // on this event see the new entry.
        app.events().emit_all("utility-clipboard-changed", nullptr);
        return utility::clipboard_entry_to_json(std::move(entry).value());
    });
    if (!stored) return Error("Image attachment preparation was interrupted");
    // Here the job did answer, but with an error of its own, such as a refused picture or a store
    // that could not be locked.
    if (!*stored) return std::move(*stored).error();
    return CommandOutcome(std::move(*stored).value());
}

CommandOutcome utility_copy_image(CommandContext& call, const InputArgs<ImageInput>& args) {
    if (!chat_surface(call.window_label())) return Error("Open a chart in AI to copy its image");
    // Only the decoding runs on the pool; the clipboard is written after the job has answered, so
    // a picture that fails to decode leaves the clipboard untouched.
    auto decoded = on_blocking_pool(call.app(), [data = args.input.data] {
        return utility::image_input::decode_pasted_image(data);
    });
    if (!decoded) return Error("Preparing the chart image was interrupted");
    if (!*decoded) return std::move(*decoded).error();
    KOVA_TRY(utility::copy_to_clipboard(call.app(), (*decoded)->png, true));
    return Json(nullptr);
}

CommandOutcome utility_workspace_chat_image(CommandContext& call, const TurnImageArgs& args) {
    auto* state = call.app().state<UtilityState>();
    // The checks run left to right, so a missing state is noticed before its flag is read. All of
    // them share one sentence and come before the session lookup, so a refused call sends no
    // request.
    const bool allowed = chat_surface(call.window_label()) && state && state->launcher_enabled.load() &&
                         path_identifier(args.conversation_id) && path_identifier(args.turn_id) && args.index <= 1;
    if (!allowed) return Error("Invalid chat image");
    auto session = connection::require_session(call.app());
    if (!session) return std::move(session).error();
    // For conversation "abc", turn "t1" and index 0 the path ends in "abc/turns/t1/images/0".
    // std::to_string promotes the 8-bit index to int and so writes digits, not a character.
    const std::string path = "/api/desktop-ai/conversations/" + args.conversation_id + "/turns/" + args.turn_id +
                             "/images/" + std::to_string(args.index);
    const Json answer = KOVA_TRY(connection::workspace_json(*session, "GET", path));
    // An answer that is not an object gives end() here and is refused below, so the later mimeType
    // lookup only ever sees an object.
    auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (data == answer.end() || !data->is_string() || data->get_ref<const std::string&>().empty() ||
        data->get_ref<const std::string&>().size() > 700'000)
        return Error("Chat image unavailable");
    auto mime = answer.find("mimeType");
    if (mime == answer.end() || *mime != "image/jpeg") return Error("Unsupported chat image");
    // The text is passed on without being decoded, so malformed Base64 would only show up where
    // the picture is displayed.
    return Json("data:image/jpeg;base64," + data->get<std::string>());
}

CommandOutcome utility_chat_image(CommandContext& call, const RemoteImageArgs& args) {
    // The window check comes first, so a call from another window is refused before its URL is
    // even parsed.
    KOVA_TRY(utility::require_launcher_surface(call.app(), call.window_label()));
    auto address = KOVA_TRY(utility::mcp::validate_app_url(args.url));
    // The guard lets plain HTTP through for servers on this machine; a picture must come over HTTPS.
    if (address.scheme != "https") return Error("Remote images require HTTPS");
    const auto resolver = utility::mcp::system_resolver(call.app().runtime().blocking());
    return Json(KOVA_TRY(utility::image_input::fetch_remote_image(address, resolver)));
}

}  // namespace

std::vector<CommandSpec> features::image_input() {
    using namespace json::types;
    // The workspace image command lists no needed state: it looks for UtilityState itself and
    // answers "Invalid chat image" when there is none.
    return {
        command("utility_chat_attach_image", Runs::task, &utility_chat_attach_image,
                {.states = {needs<UtilityState>("UtilityState")}}),
        command("utility_chat_image", Runs::task, &utility_chat_image,
                {.states = {needs<UtilityState>("UtilityState")}}),
        command("utility_copy_image", Runs::task, &utility_copy_image),
        command("utility_workspace_chat_image", Runs::task, &utility_workspace_chat_image),
    };
}

}  // namespace kova_desktop
