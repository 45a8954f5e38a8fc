#pragma once
// A small RAII layer over the SQLite C API: one connection, prepared
// statements with positional binding, stepping and typed column reads, and
// transactions that roll back unless committed. Values are always bound,
// never spliced into SQL text. Errors carry SQLite's own message.
//
// Use, with the store lock of UtilityState held for the whole operation:
//
//   auto guard = app.state<utility::UtilityState>()->store.lock();
//   if (!guard) return guard.error();                  // "Utility storage lock"
//   store::Connection& db = **guard;
//   auto st = db.prepare("SELECT value FROM utility_settings WHERE key=?1");
//   if (!st) return st.error();
//   st->bind(1, key);
//   while (true) {
//       auto row = st->step();                         // Result<bool>: true = a row
//       if (!row) return row.error();
//       if (!*row) break;
//       std::string value = st->text(0);
//   }
//
//   auto tx = store::Transaction::begin(db, store::Transaction::Mode::immediate);
//   …; KOVA_TRY(tx->commit());                         // dropped uncommitted: ROLLBACK

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace kova_desktop::utility::store {

class Statement;

class Connection {
public:
    // Opens read-write, creating the file when missing, with URI names
    // accepted and SQLite's own mutex off (the caller serialises use).
    static Result<Connection> open(const std::filesystem::path& file);

    Connection() = default;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    bool is_open() const { return db_ != nullptr; }

    // Runs several statements without parameters (schema batches, PRAGMAs).
    Status execute(std::string_view sql);
    Result<Statement> prepare(std::string_view sql);

    // Whether a table, or a column of a table, exists in the main schema
    // (SQLite's table-and-column metadata lookup, no query of the data).
    bool table_exists(const std::string& table);
    bool column_exists(const std::string& table, const std::string& column);

    std::int64_t last_insert_rowid() const;
    int changes() const;
    std::string error_message() const;
    sqlite3* handle() const { return db_; }

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement() = default;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Positional binding, 1-based (?1, ?2, …). A bind fails only on a
    // programming error (bad index), which step() then reports.
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind_blob(int index, std::span<const std::uint8_t> bytes);
    Statement& bind_null(int index);
    template <class T>
    Statement& bind(int index, const std::optional<T>& value) {
        if (value) return bind(index, *value);
        return bind_null(index);
    }

    // Binds each argument to ?1, ?2, … in order.
    template <class... Args>
    Statement& bind_all(const Args&... args) {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // One step: true when a row is ready, false when the statement is done.
    Result<bool> step();
    // Steps to the end, ignoring rows (INSERT, UPDATE, DDL).
    Status run();
    // Makes the statement ready to run again; bindings are kept.
    void reset();
    void clear_bindings();

    // Column reads of the current row (0-based).
    int column_count() const;
    std::string column_name(int column) const;
    int column_index(std::string_view name) const;  // -1 when absent
    bool is_null(int column) const;
    int column_type(int column) const;  // SQLITE_INTEGER, SQLITE_TEXT, …
    std::int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optional_text(int column) const;
    std::optional<std::int64_t> optional_integer(int column) const;
    std::vector<std::uint8_t> blob(int column) const;

    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN DEFERRED or IMMEDIATE; ROLLBACK when dropped without commit().
class Transaction {
public:
    enum class Mode { deferred, immediate };

    static Result<Transaction> begin(Connection& db, Mode mode = Mode::deferred);

    Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction();

    Status commit();
    Status rollback();

private:
    explicit Transaction(Connection& db) : db_(&db) {}
    Connection* db_ = nullptr;
};

}  // namespace kova_desktop::utility::store
