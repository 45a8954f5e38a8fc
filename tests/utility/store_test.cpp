// The store wrapper, the schema with its migrations, and the settings
// accessors, on real SQLite files.

#include <gtest/gtest.h>

#include <filesystem>

#include "utility/settings/settings_store.hpp"
#include "utility/store/schema.hpp"
#include "utility/store/sqlite.hpp"
#include "utility_test_support.hpp"

namespace kova_desktop::utility {
namespace {

using store::Connection;

TEST(Store, BindsValuesAndReportsSqliteMessages) {
    TempDir dir;
    auto db = Connection::open(dir.path() / "a.sqlite");
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->execute("CREATE TABLE t(a TEXT NOT NULL, b INTEGER)").ok());
    // The statement is kept and run twice, first with valid values and later with a NULL.
    auto insert = db->prepare("INSERT INTO t(a,b) VALUES(?1,?2)");
    ASSERT_TRUE(insert.ok());
    // A value that would break spliced SQL is stored as it stands.
    insert->bind_all(std::string("x'); DROP TABLE t; --"), std::int64_t{7});
    ASSERT_TRUE(insert->run().ok());
    auto select = db->prepare("SELECT a, b FROM t");
    ASSERT_TRUE(select.ok());
    // The result has two layers: ok() says the step did not fail, and the value says whether there
    // is a row to read.
    auto row = select->step();
    ASSERT_TRUE(row.ok() && *row);
    // Result columns count from 0, while bound parameters count from 1.
    EXPECT_EQ(select->text(0), "x'); DROP TABLE t; --");
    EXPECT_EQ(select->integer(1), 7);

    // SQLite refuses new bindings on a statement that has run until it is reset. Column b accepts
    // NULL, so the failure below can only come from a.
    insert->reset();
    insert->bind_null(1);
    auto failed = insert->run();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "NOT NULL constraint failed: t.a");
}

TEST(Store, TransactionRollsBackUnlessCommitted) {
    TempDir dir;
    auto db = Connection::open(dir.path() / "a.sqlite");
    ASSERT_TRUE(db->execute("CREATE TABLE t(a INTEGER)").ok());
    {
        // Immediate mode takes the write lock at the start instead of at the first write. The
        // block ends without a commit, so destroying tx undoes the insert.
        auto tx = store::Transaction::begin(*db, store::Transaction::Mode::immediate);
        ASSERT_TRUE(tx.ok());
        ASSERT_TRUE(db->execute("INSERT INTO t VALUES(1)").ok());
    }
    {
        auto tx = store::Transaction::begin(*db);
        ASSERT_TRUE(db->execute("INSERT INTO t VALUES(2)").ok());
        ASSERT_TRUE(tx->commit().ok());
    }
    // Had the first insert survived, the joined text would be "1,2" and not the single value 2.
    EXPECT_EQ(query_int(*db, "SELECT group_concat(a) FROM t"), 2);
}

TEST(Store, OpeningSomethingThatIsNotADatabaseFailsMigration) {
    TempDir dir;
    write_text(dir.path() / "bad.sqlite", std::string(4096, 'x'));
    // SQLite does not read the header when it opens a file, so this succeeds and the first
    // statement of the migration reports the problem.
    auto db = Connection::open(dir.path() / "bad.sqlite");
    ASSERT_TRUE(db.ok());
    auto migrated = store::migrate_store(*db);
    ASSERT_FALSE(migrated.ok());
    EXPECT_EQ(migrated.error().message, "file is not a database");
}

TEST(Settings, ReadFallsBackAndWriteReplaces) {
    TempDir dir;
    auto db = Connection::open(dir.path() / "a.sqlite");
    // Without the table the read answers the default and never fails.
    EXPECT_EQ(read_setting(*db, "appSort", "openCount"), "openCount");
    ASSERT_TRUE(store::migrate_store(*db).ok());
    // The table exists now but has no row for this key, which is a second way to reach the
    // default.
    EXPECT_EQ(read_setting(*db, "appSort", "openCount"), "openCount");
    ASSERT_TRUE(write_setting(*db, "appSort", "alphabetical").ok());
    // Writing the same key again must replace the row, not fail on it or add another.
    ASSERT_TRUE(write_setting(*db, "appSort", "openCount2").ok());
    // The fallback "x" differs from both written values, so the answer is known to come from the
    // table.
    EXPECT_EQ(read_setting(*db, "appSort", "x"), "openCount2");
    // Flags are true only for the exact text "true".
    for (const char* text : {"TRUE", "1", " true", "true "}) {
        ASSERT_TRUE(write_setting(*db, "launcherEnabled", text).ok());
        EXPECT_FALSE(setting_flag(*db, "launcherEnabled", false)) << text;
    }
    ASSERT_TRUE(write_setting(*db, "launcherEnabled", "true").ok());
    // The fallback is false, so true can only have been read from the store.
    EXPECT_TRUE(setting_flag(*db, "launcherEnabled", false));
}

}  // namespace
}  // namespace kova_desktop::utility
