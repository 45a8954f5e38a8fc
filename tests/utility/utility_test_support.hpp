/*
 * Reads and writes whole files as raw bytes, and runs SQL whose first column of the first row is
 * the answer. Query failures are folded into the returned value, so a test can compare it directly
 * without unwrapping a result.
 */
#pragma once
// Small helpers shared by the launcher and store tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility {

using testing::TempDir;

inline void write_text(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A failed prepare, a failed step and an empty result all give -1, so use query_text when the SQL
// error matters.
inline std::int64_t query_int(store::Connection& db, const std::string& sql) {
    auto st = db.prepare(sql);
    if (!st) return -1;
    auto row = st->step();
    if (!row || !*row) return -1;
    return st->integer(0);
}

inline std::string query_text(store::Connection& db, const std::string& sql) {
    auto st = db.prepare(sql);
    if (!st) return "<" + st.error().message + ">";
    auto row = st->step();
    if (!row) return "<" + row.error().message + ">";
    if (!*row) return "<none>";
    return st->text(0);
}

}  // namespace kova_desktop::utility
