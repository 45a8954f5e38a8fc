#pragma once
// The schema of utilities.sqlite: every table of every subsystem is created
// (or brought up to date) at start-up, before any other use of the store.
// The schema only grows: objects are added, never dropped or renamed, and
// every step tolerates objects that already exist.

#include "core/result.hpp"
#include "utility/store/sqlite.hpp"

namespace kova_desktop::utility::store {

// WAL and the busy time-out, then the launcher's tables, the clipboard search
// index and its triggers, the tables of captures, folders, snippets, recent
// items and learned shortcuts, with the additive migrations.
Status migrate_store(Connection& db);

// Learned query-to-application shortcuts and their one-row undo record.
Status init_learning_schema(Connection& db);

// The tables created after migrate_store, in this order at start-up.
Status create_recent_mail_table(Connection& db);
Status create_local_chat_tables(Connection& db);  // also marks running turns interrupted
Status create_tool_activity_table(Connection& db);
Status create_response_metrics_tables(Connection& db);

}  // namespace kova_desktop::utility::store
