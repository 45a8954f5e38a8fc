/*
 * Reads and writes single text settings as rows of one table, turning a failed read into the
 * caller's fallback while a failed write comes back as a Status.
 */
#include "utility/settings/settings_store.hpp"

namespace kova_desktop::utility {

std::string read_setting(store::Connection& db, std::string_view key, std::string_view fallback) {
    auto st = db.prepare("SELECT value FROM utility_settings WHERE key=?1");
    if (!st) return std::string(fallback);
    st->bind(1, key);
    auto row = st->step();
    // A row whose text is empty is still a row, so it is returned as empty and does not become the
    // fallback.
    if (!row || !*row) return std::string(fallback);
    return st->text(0);
}

Status write_setting(store::Connection& db, std::string_view key, std::string_view value) {
    auto st = KOVA_TRY(db.prepare(
        "INSERT INTO utility_settings(key,value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value"));
    st.bind(1, key).bind(2, value);
    return st.run();
}

}  // namespace kova_desktop::utility
