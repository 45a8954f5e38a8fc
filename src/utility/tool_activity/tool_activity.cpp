/*
 * Keeps a record of the tool calls made during a chat, each with an optional JPEG picture called
 * an appshot. Recording validates an event, writes the picture to a folder, upserts one row per
 * conversation, request and call, then prunes old pictures. Attaching reads those rows back into a
 * conversation's assistant messages. The database holds just the picture's file name, which is
 * derived from the three ids, so rows and files can be checked against each other, and a sweep
 * deletes files that no row names.
 */
#include "utility/tool_activity/tool_activity.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "core/base64.hpp"
#include "core/durable_file.hpp"
#include "json/strict_json.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility::tool_activity {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxCallIdBytes = 160;
constexpr std::size_t kMaxDetailsBytes = 16384;
constexpr std::string_view kJpegPrefix = "data:image/jpeg;base64,";
// The two picture limits agree: base64 turns 3 bytes into 4 characters, so 184320 bytes take
// 184320 / 3 * 4 = 245760 characters. The text limit is checked before decoding, which bounds the
// work.
constexpr std::size_t kMaxAppshotBase64 = 245760;
constexpr std::size_t kMaxAppshotBytes = 184320;
constexpr std::int64_t kAppshotMaxAgeMs = 2592000000;  // 30 days
constexpr std::int64_t kAppshotsKept = 600;

// A clock set before 1970 gives 0 rather than a negative time.
std::int64_t unix_ms_now() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    return ms.count() < 0 ? 0 : ms.count();
}

std::string errno_text(int err) { return std::generic_category().message(err); }

// Writes the bytes under `name` in `folder`, replacing an earlier appshot of
// the same call: the file shows the call's latest picture, nothing more.
Status write_appshot(const fs::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Error(ec.message());
    auto written = write_file_durably(folder / name,
                                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                      ExistingFile::replace);
    if (!written) return std::move(written).error();
    return {};
}

std::string path_text(const fs::path& path) { return path.string(); }

}  // namespace

// Hashes the three ids into a fixed-length name, so whatever characters they contain cannot shape
// the path. The NUL between them keeps the parts distinct: "ab" with "c" and "a" with "bc" give
// different input. The same ids give the same name, which lets a later picture replace the earlier
// one and attach_tool_activity recompute it.
std::string appshot_file_name(const std::string& conversation, const std::string& request, const std::string& call) {
    std::string input = conversation;
    input.push_back('\0');
    input += request;
    input.push_back('\0');
    input += call;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    for (unsigned int i = 0; i < length; ++i) {
        name += kHex[digest[i] >> 4];
        name += kHex[digest[i] & 0x0F];
    }
    return name + ".jpg";
}

// Accepts exactly 64 hexadecimal digits and ".jpg", 68 characters in all. A name with a path
// separator fails, so the deleting functions stay inside the folder and leave other files alone.
bool is_appshot_name(const std::string& name) {
    if (name.size() != 68 || name.compare(64, 4, ".jpg") != 0) return false;
    for (std::size_t i = 0; i < 64; ++i) {
        char c = name[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

// Holds the store lock until it returns, across both the file and the database work. The returned
// event carries the picture's full path, whereas the row stores the bare name.
Result<Json> record_tool_activity(App& app, const std::string& conversation, const std::string& request,
                                  const Json& event) {
    auto* state = app.state<UtilityState>();
    if (!state) return Error("Utility storage lock");
    auto locked = state->store.lock();
    if (!locked) return std::move(locked).error();
    store::Connection& db = **locked;
    const fs::path appshots = state->clipboard_folder.parent_path() / "appshots";

    // On a JSON value that is not an object, find() returns end(), so the lookup may come before
    // the type check.
    auto activity_it = event.find("activity");
    if (!event.is_object() || activity_it == event.end() || !activity_it->is_object())
        return Error("Missing desktop activity");
    Json activity = *activity_it;
    auto id_it = activity.find("id");
    if (id_it == activity.end() || !id_it->is_string() || id_it->get_ref<const std::string&>().empty() ||
        id_it->get_ref<const std::string&>().size() > kMaxCallIdBytes)
        return Error("Invalid desktop call id");
    const std::string call = id_it->get<std::string>();

    // The picture is taken out before the details are serialised, so its base64 text neither
    // counts towards their limit nor reaches the database.
    Json image = nullptr;
    if (auto it = activity.find("image"); it != activity.end()) {
        image = *it;
        activity.erase(it);
    }
    // Invalid UTF-8 is replaced, since the default handler would throw. The limit applies to the
    // serialised bytes: 16384 pass, 16385 do not.
    std::string details = activity.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (details.size() > kMaxDetailsBytes) return Error("Desktop activity exceeds the transcript limit");
    const std::string name = appshot_file_name(conversation, request, call);

    bool stored = false;
    if (image.is_string()) {
        const std::string& url = image.get_ref<const std::string&>();
        if (url.compare(0, kJpegPrefix.size(), kJpegPrefix) != 0) return Error("Unsupported appshot format");
        std::string_view encoded = std::string_view(url).substr(kJpegPrefix.size());
        if (encoded.size() > kMaxAppshotBase64) return Error("Appshot is too large");
        auto bytes = decode_base64_strict(encoded);
        if (!bytes) return Error("Invalid appshot encoding");
        // A JPEG starts with the marker FF D8, and the next marker starts with FF. The size test
        // comes first because it guards the three reads.
        if (bytes->size() < 3 || bytes->size() > kMaxAppshotBytes || (*bytes)[0] != 0xFF || (*bytes)[1] != 0xD8 ||
            (*bytes)[2] != 0xFF)
            return Error("Invalid JPEG appshot");
        // The file is written before the row that names it. If the upsert then fails for a new
        // call, the file has no row and sweep_appshots can remove it.
        KOVA_TRY(write_appshot(appshots, name, *bytes));
        stored = true;
    }

    // COALESCE keeps the stored picture name when an update brings no picture, while details and
    // time are replaced. The conflict updates the row in place, so its rowid, and with it the
    // display order, stays.
    auto upsert = db.prepare(
        "INSERT INTO chat_tool_activity(conversation,request,call,details,image,updated)\n"
        "VALUES(?1,?2,?3,?4,?5,?6) ON CONFLICT(conversation,request,call) DO UPDATE SET\n"
        "details=excluded.details,image=COALESCE(excluded.image,image),updated=excluded.updated");
    if (!upsert) return std::move(upsert).error();
    upsert->bind(1, conversation).bind(2, request).bind(3, call).bind(4, details);
    if (stored)
        upsert->bind(5, name);
    else
        upsert->bind_null(5);
    upsert->bind(6, unix_ms_now());
    KOVA_TRY(upsert->run());

    if (stored) {
        activity["image"] = path_text(appshots / name);
        KOVA_TRY(prune_appshots(db, appshots));
    }
    return Json{{"type", "desktop_activity"}, {"activity", std::move(activity)}};
}

// Takes the conversation by value and returns the enriched copy. The first row that cannot be read
// or parsed fails the whole call.
Result<Json> attach_tool_activity(store::Connection& db, const fs::path& appshots, Json conversation,
                                  const std::unordered_set<std::string>& running) {
    auto id_it = conversation.find("id");
    if (!conversation.is_object() || id_it == conversation.end() || !id_it->is_string())
        return Error("Invalid conversation");
    const std::string conversation_id = id_it->get<std::string>();
    auto messages = conversation.find("messages");
    if (messages == conversation.end() || !messages->is_array()) return Error("Missing conversation messages");

    auto query = db.prepare("SELECT details,image FROM chat_tool_activity WHERE conversation=?1 AND request=?2 ORDER BY rowid");
    if (!query) return std::move(query).error();
    for (auto& message : *messages) {
        if (!message.is_object()) continue;
        auto role = message.find("role");
        auto request = message.find("requestId");
        if (role == message.end() || *role != "assistant" || request == message.end() || !request->is_string()) continue;
        const std::string request_id = request->get<std::string>();
        // The one prepared query serves each message; SQLite refuses new bindings on a statement
        // that has been stepped and not reset.
        query->reset();
        query->bind(1, conversation_id).bind(2, request_id);
        Json list = Json::array();
        for (;;) {
            auto row = query->step();
            if (!row) return std::move(row).error();
            if (!*row) break;
            auto parsed = json::parse_strict(query->text(0));
            if (!parsed) return std::move(parsed).error();
            Json activity = std::move(parsed).value();
            if (!activity.is_object()) activity = Json::object();  // keep the row visible, never crash on it
            activity.erase("image");
            if (auto stored = query->optional_text(1)) {
                auto call = activity.find("id");
                std::string call_id = call != activity.end() && call->is_string() ? call->get<std::string>() : "";
                fs::path file = appshots / *stored;
                std::error_code ec;
                // The path is shown only when the stored name matches the one computed from this
                // row's ids and the file is a regular one. symlink_status does not follow links,
                // so a symbolic link is left out, as is a missing file.
                if (*stored == appshot_file_name(conversation_id, request_id, call_id) &&
                    fs::is_regular_file(fs::symlink_status(file, ec)))
                    activity["image"] = path_text(file);
            }
            auto status = activity.find("status");
            // A call still marked as running or awaiting approval cannot proceed once its request
            // is no longer in the running set. Only the returned copy changes, not the row.
            if (status != activity.end() && (*status == "running" || *status == "approval") && !running.count(request_id)) {
                activity["status"] = "interrupted";
                activity["summary"] = "Interrupted. Check the window before trying again.";
            }
            list.push_back(std::move(activity));
        }
        if (!list.empty()) message["activities"] = std::move(list);
    }
    return conversation;
}

// Drops pictures whose rows were last updated over 30 days ago or fall outside the 600 most
// recently updated, with rowid breaking ties. The rows and their details remain; only the image
// column is cleared.
Status prune_appshots(store::Connection& db, const fs::path& appshots) {
    auto select = db.prepare(
        "SELECT image FROM chat_tool_activity WHERE image IS NOT NULL\n"
        "AND (updated < ?1 OR rowid NOT IN (SELECT rowid FROM chat_tool_activity\n"
        "WHERE image IS NOT NULL ORDER BY updated DESC,rowid DESC LIMIT ?2))");
    if (!select) return std::move(select).error();
    // With the clock at 2600000000 the cut-off is 8000000: a row updated at 7999999 loses its
    // picture, one at 8000000 keeps it unless the count limit applies.
    select->bind(1, unix_ms_now() - kAppshotMaxAgeMs).bind(2, kAppshotsKept);
    // Names are collected first, so that the updates below do not change the table while the query
    // is still reading it.
    std::vector<std::string> names;
    for (;;) {
        auto row = select->step();
        if (!row) return std::move(row).error();
        if (!*row) break;
        names.push_back(select->text(0));
    }
    auto clear = db.prepare("UPDATE chat_tool_activity SET image=NULL WHERE image=?1");
    if (!clear) return std::move(clear).error();
    for (const auto& name : names) {
        if (!is_appshot_name(name)) continue;
        // The file goes before its reference. If the update then fails, the row still names the
        // file and a later prune retries; ENOENT counts as done, so that retry succeeds.
        if (::unlink((appshots / name).c_str()) != 0 && errno != ENOENT) return Error(errno_text(errno));
        clear->reset();
        clear->bind(1, name);
        KOVA_TRY(clear->run());
    }
    return {};
}

// Prunes first, then deletes files with an appshot name that no row mentions, such as one left by
// a failed upsert. A missing folder means there is nothing to sweep.
Status sweep_appshots(store::Connection& db, const fs::path& appshots) {
    KOVA_TRY(prune_appshots(db, appshots));
    std::error_code ec;
    if (!fs::is_directory(appshots, ec)) return {};
    auto used = db.prepare("SELECT EXISTS(SELECT 1 FROM chat_tool_activity WHERE image=?1)");
    if (!used) return std::move(used).error();
    fs::directory_iterator it(appshots, ec);
    if (ec) return Error(ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return Error(ec.message());
        const std::string name = it->path().filename().string();
        if (!is_appshot_name(name)) continue;
        used->reset();
        used->bind(1, name);
        auto row = used->step();
        if (!row) return std::move(row).error();
        // SELECT EXISTS yields one row holding 0 or 1, so the value decides, not the presence of a
        // row.
        bool referenced = *row && used->integer(0) != 0;
        if (referenced) continue;
        if (::unlink(it->path().c_str()) != 0 && errno != ENOENT) return Error(errno_text(errno));
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops and the error
    // has to be picked up here.
    if (ec) return Error(ec.message());
    return {};
}

}  // namespace kova_desktop::utility::tool_activity
