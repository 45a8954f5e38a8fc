/*
 * Holds the SQL for the utility store's tables and the functions that run it on an open
 * connection. migrate_store brings the launcher's tables up to date in a new or an older file and
 * ends with init_learning_schema; the create functions each serve one feature. What a file lacks
 * is found by looking at its tables and columns, not at a version number, so the functions can run
 * again on a file that is already complete.
 */
#include "utility/store/schema.hpp"

namespace kova_desktop::utility::store {
namespace {

// WAL mode stays with the file, but busy_timeout holds for this connection only: a blocked
// statement waits up to 2000 ms. SQLite cannot switch to WAL inside a transaction, so this script
// runs without one. clipboard_search keeps an index and no copy of the text, so the delete trigger
// has to hand it the old text for the right index entries to be removed.
constexpr const char* kLauncherSchema = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA busy_timeout=2000;
CREATE TABLE IF NOT EXISTS utility_settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS screenshot_recents (
    name TEXT PRIMARY KEY,
    path TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    identity TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    thumbnail BLOB,
    draft TEXT
);
CREATE TABLE IF NOT EXISTS clipboard (
    id TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    text TEXT,
    image_path TEXT,
    width INTEGER,
    height INTEGER,
    byte_size INTEGER NOT NULL,
    source TEXT,
    created_at INTEGER NOT NULL,
    last_copied_at INTEGER NOT NULL,
    copy_count INTEGER NOT NULL DEFAULT 1,
    pinned INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS clipboard_recent ON clipboard(last_copied_at DESC);
CREATE INDEX IF NOT EXISTS clipboard_images ON clipboard(image_path);
CREATE INDEX IF NOT EXISTS clipboard_order ON clipboard(pinned DESC, last_copied_at DESC, kind);
CREATE VIRTUAL TABLE IF NOT EXISTS clipboard_search USING fts5(text,content='clipboard',content_rowid='rowid',tokenize='trigram');
CREATE TRIGGER IF NOT EXISTS clipboard_insert AFTER INSERT ON clipboard BEGIN
    INSERT INTO clipboard_search(rowid, text) VALUES (new.rowid, new.text);
END;
CREATE TRIGGER IF NOT EXISTS clipboard_delete AFTER DELETE ON clipboard BEGIN
    INSERT INTO clipboard_search(clipboard_search, rowid, text) VALUES ('delete', old.rowid, old.text);
END;
CREATE TABLE IF NOT EXISTS folder_choices (
    path TEXT PRIMARY KEY,
    opens INTEGER NOT NULL DEFAULT 0,
    last_opened INTEGER NOT NULL DEFAULT 0,
    hidden INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS snippets (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    text TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS quicklinks (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    target TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS app_usage (
    path TEXT PRIMARY KEY,
    uses INTEGER NOT NULL,
    last_used_at INTEGER NOT NULL
);
)sql";

// Folder suggestions existed before recent items; the first start with the
// new table carries the five most recently opened visible folders over,
// oldest first so that the newest gets the highest rowid.
constexpr const char* kRecentItemsSchema = R"sql(
CREATE TABLE recent_local_items (
    path TEXT NOT NULL UNIQUE,
    kind TEXT NOT NULL
);
INSERT INTO recent_local_items(path, kind)
    SELECT path, 'folder' FROM (
        SELECT path, last_opened FROM folder_choices
        WHERE opens>0 AND hidden=0
        ORDER BY last_opened DESC, path
        LIMIT 5
    )
    ORDER BY last_opened, path DESC;
)sql";

// The undo table's key may only be 1, so it holds at most one row and a new undo record must
// replace the last. In launcher_shortcuts confirmations may be NULL or 0 to 3.
constexpr const char* kLearningSchema = R"sql(
CREATE TABLE IF NOT EXISTS launcher_shortcuts (
    query TEXT PRIMARY KEY,
    path TEXT NOT NULL,
    state TEXT NOT NULL CHECK (state IN ('pending', 'active', 'forgotten')),
    confirmations INTEGER CHECK (confirmations IS NULL OR confirmations BETWEEN 0 AND 3),
    last_session TEXT,
    updated_at INTEGER NOT NULL,
    revision INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS launcher_shortcuts_path ON launcher_shortcuts(path, state);
CREATE TABLE IF NOT EXISTS launcher_learning_undo (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    token TEXT NOT NULL,
    query TEXT NOT NULL,
    path TEXT NOT NULL,
    kind TEXT NOT NULL,
    confirmations INTEGER,
    before_json TEXT NOT NULL,
    after_revision INTEGER NOT NULL
);
)sql";

// The key and its CHECK allow a single row, slot 1.
constexpr const char* kRecentMailSchema = R"sql(
CREATE TABLE IF NOT EXISTS private_recent_mail (
    slot INTEGER PRIMARY KEY CHECK (slot = 1),
    sealed BLOB NOT NULL
);
)sql";

// A turn inserted without a status is running, and the partial unique index allows one running
// turn per conversation; finished turns are not limited. The last statement marks every running
// turn interrupted, so the script has to run before the first turn starts, or it would mark a live
// one.
constexpr const char* kLocalChatSchema =
    "CREATE TABLE IF NOT EXISTS local_chat_turns(\n"
    "        request_id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, prompt TEXT NOT NULL,\n"
    "        model TEXT NOT NULL, answer TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'running', "
    "updated_at INTEGER NOT NULL);\n"
    "        CREATE INDEX IF NOT EXISTS local_chat_order ON local_chat_turns(conversation_id);\n"
    "        CREATE UNIQUE INDEX IF NOT EXISTS local_chat_active ON local_chat_turns(conversation_id) WHERE "
    "status='running';\n"
    "        CREATE TABLE IF NOT EXISTS local_chat_images(request_id TEXT NOT NULL,position INTEGER NOT "
    "NULL,thumbnail TEXT NOT NULL,PRIMARY KEY(request_id,position));\n"
    "        UPDATE local_chat_turns SET status='interrupted' WHERE status='running';";

constexpr const char* kToolActivitySchema =
    "CREATE TABLE IF NOT EXISTS chat_tool_activity (\n"
    "conversation TEXT NOT NULL, request TEXT NOT NULL, call TEXT NOT NULL,\n"
    "details TEXT NOT NULL, image TEXT, updated INTEGER NOT NULL,\n"
    "UNIQUE(conversation,request,call));\n"
    "CREATE INDEX IF NOT EXISTS chat_tool_media ON chat_tool_activity(updated) WHERE image IS NOT NULL;";

// The closing UPDATE needs the same order as the one for chat turns: it must run before any new
// pass is recorded as running.
constexpr const char* kResponseMetricsSchema =
    "CREATE TABLE IF NOT EXISTS chat_response_metrics (\n"
    "        conversation TEXT NOT NULL, request TEXT NOT NULL, ttft_ms INTEGER NOT NULL,\n"
    "        tokens_per_second REAL, details TEXT, PRIMARY KEY (conversation, request));\n"
    "        CREATE TABLE IF NOT EXISTS local_inference_stats (\n"
    "        request TEXT NOT NULL, pass_index INTEGER NOT NULL, model TEXT NOT NULL,\n"
    "        started_at INTEGER NOT NULL, outcome TEXT NOT NULL, details TEXT,\n"
    "        PRIMARY KEY(request, pass_index));\n"
    "        UPDATE local_inference_stats SET outcome='interrupted' WHERE outcome='running';";

}  // namespace

Status migrate_store(Connection& db) {
    // A file from before the search index existed has rows the new
    // external-content index does not know yet; index them once.
    bool had_search = !db.table_exists("clipboard") || db.table_exists("clipboard_search");
    // This creates both clipboard and clipboard_search, so had_search must be taken before it. In
    // a new file clipboard is missing, had_search is true and there is nothing to rebuild.
    KOVA_TRY(db.execute(kLauncherSchema));
    if (!had_search) KOVA_TRY(db.execute("INSERT INTO clipboard_search(clipboard_search) VALUES('rebuild')"));

    if (!db.table_exists("recent_local_items")) {
        auto tx = KOVA_TRY(Transaction::begin(db, Transaction::Mode::deferred));
        // One transaction covers the table and the copied rows, because an empty table left by a
        // failed copy would make the check above skip the copy at every later start. Folders last
        // opened at 10, 20 and 30 get rowids 1, 2 and 3.
        KOVA_TRY(db.execute(kRecentItemsSchema));
        KOVA_TRY(tx.commit());
    }

    // ADD COLUMN fails on a column that exists, hence the check. kLauncherSchema leaves ocr_text
    // out, so a new file gets it here too; older rows read NULL.
    if (!db.column_exists("screenshot_recents", "ocr_text")) {
        KOVA_TRY(db.execute("ALTER TABLE screenshot_recents ADD COLUMN ocr_text TEXT"));
    }

    return init_learning_schema(db);
}

// The transaction brings in both tables and the index together; where they exist, nothing changes.
Status init_learning_schema(Connection& db) {
    auto tx = KOVA_TRY(Transaction::begin(db, Transaction::Mode::deferred));
    KOVA_TRY(db.execute(kLearningSchema));
    return tx.commit();
}

Status create_recent_mail_table(Connection& db) { return db.execute(kRecentMailSchema); }

Status create_local_chat_tables(Connection& db) { return db.execute(kLocalChatSchema); }

Status create_tool_activity_table(Connection& db) { return db.execute(kToolActivitySchema); }

Status create_response_metrics_tables(Connection& db) {
    KOVA_TRY(db.execute(kResponseMetricsSchema));
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so one made without details
    // gets the column below. EXISTS gives one row holding 0 or 1.
    auto check = KOVA_TRY(
        db.prepare("SELECT EXISTS(SELECT 1 FROM pragma_table_info('chat_response_metrics') WHERE name='details')"));
    bool present = KOVA_TRY(check.step()) && check.integer(0) != 0;
    // The query was not stepped to its end; the reset closes its read before the table is altered.
    check.reset();
    if (!present) KOVA_TRY(db.execute("ALTER TABLE chat_response_metrics ADD COLUMN details TEXT"));
    return {};
}

}  // namespace kova_desktop::utility::store
