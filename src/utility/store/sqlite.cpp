/*
 * Wraps SQLite handles in move-only owners. A Connection opens the database and prepares
 * Statements, which are bound, stepped and read column by column, while a Transaction brackets
 * several of those calls. Each owner hands its pointer over when moved and leaves null behind, so
 * a handle is released once. A Transaction keeps a pointer to its Connection object, which must
 * therefore stay in place until the Transaction ends.
 */
#include "utility/store/sqlite.hpp"

#include <sqlite3.h>

#include <utility>

namespace kova_desktop::utility::store {

Result<Connection> Connection::open(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    // A failed open can still yield a handle. It carries the detailed message, so that is copied
    // before the handle is closed; without a handle the text comes from the code alone.
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return Error(message);
    }
    sqlite3_extended_result_codes(db, 0);
    return Connection(db);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        if (db_) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    // sqlite3_close_v2 tolerates statements that are still alive: the real close waits until the
    // last one is finalized.
    if (db_) sqlite3_close_v2(db_);
}

Status Connection::execute(std::string_view sql) {
    // sqlite3_exec needs a terminating NUL, which a string_view does not promise, hence the copy.
    // It stops at the first failing statement, and the effects of earlier ones stay unless a
    // transaction surrounds them.
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string error = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return Error(error);
    }
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    // Passing the byte length avoids a copy. Only the first statement in the text is compiled,
    // because the tail pointer is not requested.
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return Error(sqlite3_errmsg(db_));
    }
    return Statement(db_, stmt);
}

bool Connection::table_exists(const std::string& table) {
    // With a null column name the lookup tests the table alone. A view counts as absent, and any
    // other error also reads as false.
    return sqlite3_table_column_metadata(db_, "main", table.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr) == SQLITE_OK;
}

bool Connection::column_exists(const std::string& table, const std::string& column) {
    return sqlite3_table_column_metadata(db_, "main", table.c_str(), column.c_str(), nullptr, nullptr, nullptr,
                                         nullptr, nullptr) == SQLITE_OK;
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }
std::string Connection::error_message() const { return sqlite3_errmsg(db_); }

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The statement held so far is finalized before its pointer is overwritten, or it would
        // leak and keep its connection from closing fully.
        if (stmt_) sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may go
    // away before step().
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
    sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind_null(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The message is copied before the reset, which ends the failed run so that the statement can
    // be bound and stepped again.
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    return Error(message);
}

Status Statement::run() {
    while (true) {
        if (!KOVA_TRY(step())) return {};
    }
}

void Statement::reset() { sqlite3_reset(stmt_); }
void Statement::clear_bindings() { sqlite3_clear_bindings(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return name ? name : "";
}

// Compares names exactly, including case; when two result columns share a name, the leftmost wins.
int Statement::column_index(std::string_view name) const {
    int count = column_count();
    for (int i = 0; i < count; ++i) {
        const char* n = sqlite3_column_name(stmt_, i);
        if (n && name == n) return i;
    }
    return -1;
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int Statement::column_type(int column) const { return sqlite3_column_type(stmt_, column); }
std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const {
    // The text is fetched before its size, since fetching may convert the value and change its
    // byte count. Using the size keeps embedded NUL characters; SQL NULL gives an empty string.
    const unsigned char* data = sqlite3_column_text(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    if (!data) return {};
    return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::optional<std::string> Statement::optional_text(int column) const {
    // Tested first because text() returns the same empty string for NULL and for empty text.
    if (is_null(column)) return std::nullopt;
    return text(column);
}

std::optional<std::int64_t> Statement::optional_integer(int column) const {
    if (is_null(column)) return std::nullopt;
    return integer(column);
}

std::vector<std::uint8_t> Statement::blob(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    if (!data || size <= 0) return {};
    auto bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

Result<Transaction> Transaction::begin(Connection& db, Mode mode) {
    // IMMEDIATE takes the write lock here, so a competing writer shows up at the start; DEFERRED
    // waits for the first statement that needs a lock.
    KOVA_TRY(db.execute(mode == Mode::immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
    return Transaction(db);
}

Transaction::~Transaction() {
    // A destructor has no way to report a failure, so the result is dropped. After commit(),
    // rollback() or a move the pointer is null and nothing runs.
    if (db_) (void)db_->execute("ROLLBACK");
}

Status Transaction::commit() {
    if (!db_) return Error("no transaction is open");
    auto done = db_->execute("COMMIT");
    if (!done) {
        // A failed COMMIT may leave the transaction open; end it.
        if (!sqlite3_get_autocommit(db_->handle())) (void)db_->execute("ROLLBACK");
        db_ = nullptr;
        return done;
    }
    db_ = nullptr;
    return {};
}

Status Transaction::rollback() {
    if (!db_) return {};
    // Cleared before the ROLLBACK runs, so the destructor does not issue a second one even if this
    // one fails.
    Connection* db = std::exchange(db_, nullptr);
    return db->execute("ROLLBACK");
}

}  // namespace kova_desktop::utility::store
