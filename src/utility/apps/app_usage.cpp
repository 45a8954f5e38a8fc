/*
 * Counts launches from the launcher and reads the counts back together with the queries learned
 * for each key. Applications and built-in tools share the same tables: an application's key is its
 * path, a tool's key comes from launcher_tool_id. Writing goes through record_app_usage, either
 * directly or by way of record_tool_use, which finds the key and takes the locks itself. Reading
 * goes through a UsageReader, prepared once and then asked key by key under the same store lock.
 */
#include "utility/apps/app_usage.hpp"

#include <nlohmann/json.hpp>

#include "main/app.hpp"
#include "utility/clock.hpp"
#include "utility/learning/learned_shortcuts.hpp"
#include "utility/shortcuts/chord.hpp"
#include "utility/text/unicode_text.hpp"
#include "utility/utility_state.hpp"

namespace kova_desktop::utility {

Result<std::string> launcher_tool_id(std::string_view tool) {
    for (auto known : kLauncherTools)
        if (known == tool) return "kova:" + std::string(tool);
    return Error("Unknown launcher tool");
}

// For example, "  Mail " becomes "mail" and passes with 4 characters. The UTF-8 check comes before
// lower-casing and counting, which work on characters.
Result<std::string> validate_launcher_alias(std::string_view raw) {
    static const std::string sentence = "Launcher aliases must contain 2–64 characters without control characters";
    std::string_view trimmed = trim_unicode_space(raw);
    if (!text::valid_utf8(trimmed)) return Error(sentence);
    std::string alias = text::lower(trimmed);
    // Characters are counted, not bytes, and only after lower-casing: "é" takes two bytes but is
    // one character, so it is too short.
    std::size_t count = text::scalar_count(alias);
    if (count < 2 || count > 64) return Error(sentence);
    // Trimming cleans only the ends, so this looks for control characters inside, such as a tab
    // between two words. In valid UTF-8 the byte C2 occurs only as the first of a pair, so the
    // test below cannot match the middle of another character. C2 85 is refused, C2 A0 passes.
    for (std::size_t i = 0; i < alias.size(); ++i) {
        auto byte = static_cast<unsigned char>(alias[i]);
        if (byte < 0x20 || byte == 0x7F) return Error(sentence);
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < alias.size()) {
            auto next = static_cast<unsigned char>(alias[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return Error(sentence);
        }
    }
    return alias;
}

Result<UsageReader> UsageReader::prepare(store::Connection& db) {
    auto usage = db.prepare("SELECT uses,last_used_at FROM app_usage WHERE path=?1");
    if (!usage) return std::move(usage).error();
    auto learned = db.prepare("SELECT query FROM launcher_shortcuts WHERE path=?1 AND state='active' ORDER BY query");
    if (!learned) return std::move(learned).error();
    return UsageReader(std::move(usage).value(), std::move(learned).value());
}

// A key without a row is no error: it answers zero uses and an empty list. Each statement is reset
// before binding, since SQLite refuses new values on a statement that is still being stepped.
Result<Usage> UsageReader::read(const std::string& key) {
    Usage out;
    usage_.reset();
    usage_.bind(1, key);
    auto row = usage_.step();
    if (!row) return std::move(row).error();
    if (*row) {
        out.uses = usage_.integer(0);
        out.last_used_at = usage_.integer(1);
    }
    learned_.reset();
    learned_.bind(1, key);
    while (true) {
        auto next = learned_.step();
        if (!next) return std::move(next).error();
        if (!*next) break;
        out.learned_aliases.push_back(learned_.text(0));
    }
    return out;
}

Status record_app_usage(store::Connection& db, const std::string& key, const std::optional<std::string>& alias,
                        const std::string& session_id, std::int64_t now_ms) {
    std::optional<std::string> query;
    // Normalising before the transaction begins means that a bad alias returns with nothing to
    // undo.
    if (alias) query = KOVA_TRY(validate_launcher_alias(*alias));
    auto tx = store::Transaction::begin(db);
    if (!tx) return std::move(tx).error();
    // A new key starts at 1 use; a known one goes from, say, 3 to 4 and takes the new time. The
    // values are placed by position, so the table's columns must stay in the order path, uses,
    // last_used_at.
    auto st = db.prepare(
        "INSERT INTO app_usage VALUES(?1,1,?2) ON CONFLICT(path) DO UPDATE SET "
        "uses=uses+1,last_used_at=excluded.last_used_at");
    if (!st) return std::move(st).error();
    st->bind_all(key, now_ms);
    KOVA_TRY(st->run());
    // The query is confirmed in the same transaction: a failed confirmation
    // leaves the launch uncounted as well.
    if (query) KOVA_TRY(learning::confirm_shortcut(db, *query, key, session_id, now_ms));
    return tx->commit();
}

Status record_tool_use(App& app, std::string_view tool, const std::optional<std::string>& alias) {
    auto key = launcher_tool_id(tool);
    if (!key) return std::move(key).error();
    auto* state = app.state<UtilityState>();
    // The session id is copied out first, so the learning lock is free again before the store is
    // locked.
    std::string session;
    {
        auto held = state->learning_session.lock();
        if (!held) return Error("Learning session lock");
        session = **held;
    }
    {
        auto db = state->store.lock();
        if (!db) return Error("Utility storage lock");
        KOVA_TRY(record_app_usage(**db, *key, alias, session, now_ms()));
    }
    // Sent after the store lock is released, so a window that reloads at once need not wait for
    // this call.
    app.events().emit_all("utility-apps-changed", Json(nullptr));
    if (alias) app.events().emit_all("utility-learning-changed", Json(nullptr));
    return {};
}

}  // namespace kova_desktop::utility
