// Statements kept between calls must behave exactly like fresh ones.
#include "Store/SQLiteDB.h"

#include "Shared/VellError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The fixture's connection lives in the temporary folder. Both helpers walk SQLite's list of
// prepared statements on that connection, one counting them and one checking whether any is still
// mid-execution.
class StatementCache : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SQLiteDB db{dir.filePath("cache.sqlite")};

    int keptStatements() const
    {
        int n = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s; s = sqlite3_next_stmt(db.handle(), s))
            ++n;
        return n;
    }
    bool anyBusy() const
    {
        for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s; s = sqlite3_next_stmt(db.handle(), s))
            if (sqlite3_stmt_busy(s))
                return true;
        return false;
    }
};

TEST_F(StatementCache, AReusedStatementTakesOnlyItsOwnArguments)
{
    db.exec("CREATE TABLE t(k TEXT PRIMARY KEY, v INTEGER)");
    const QString insert = QStringLiteral("INSERT INTO t(k, v) VALUES (?, ?)");
    db.run(insert, {QStringLiteral("a"), 1});
    // Too few arguments the second time: the missing one is NULL, not the earlier 1.
    db.run(insert, {QStringLiteral("b")});
    const auto rows = db.query("SELECT k, v FROM t ORDER BY k");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].intValue("v"), 1);
    EXPECT_EQ(rows[1].intValue("v"), std::nullopt);
    // changes() reflects only the second insert.
    EXPECT_EQ(db.changes(), 1);
    // After run() returns, no statement is left stepping.
    EXPECT_FALSE(anyBusy());
}

TEST_F(StatementCache, AFailedOrUnfinishedStatementLeavesNothingOpen)
{
    db.exec("CREATE TABLE t(k TEXT PRIMARY KEY)");
    const QString insert = QStringLiteral("INSERT INTO t(k) VALUES (?)");
    db.run(insert, {QStringLiteral("a")});
    // The primary key clash throws, and the failed statement is still reset afterwards.
    EXPECT_THROW(db.run(insert, {QStringLiteral("a")}), VellError);
    EXPECT_FALSE(anyBusy());
    db.run(insert, {QStringLiteral("b")});
    // A statement that returns rows and is stepped only once by run().
    db.run("SELECT k FROM t");
    EXPECT_FALSE(anyBusy());
    // Nothing holds a read transaction, so the schema can change under the
    // kept statements, which then prepare themselves again.
    db.exec("DROP TABLE t; CREATE TABLE t(k TEXT PRIMARY KEY, extra INTEGER DEFAULT 7)");
    db.run(insert, {QStringLiteral("c")});
    // The kept insert picked up the new table's default of 7, so it was prepared again against the
    // new schema.
    EXPECT_EQ(db.scalarInt("SELECT extra FROM t WHERE k = 'c'"), 7);
}

TEST_F(StatementCache, AKeptQueryFollowsItsTablesColumns)
{
    db.exec("CREATE TABLE t(a INTEGER, b INTEGER); INSERT INTO t VALUES (1, 2)");
    const QString all = QStringLiteral("SELECT * FROM t");
    EXPECT_EQ(db.query(all).at(0).intValue("b"), 2);
    // After the renames, column a holds what b held, and c holds the old a. The kept SELECT * must
    // report the new names and the added column d.
    db.exec("ALTER TABLE t RENAME COLUMN a TO c; ALTER TABLE t RENAME COLUMN b TO a; ALTER TABLE t ADD COLUMN d "
            "TEXT DEFAULT 'x'");
    const SQLRow row = db.query(all).at(0);
    EXPECT_EQ(row.intValue("c"), 1);
    EXPECT_EQ(row.intValue("a"), 2);
    EXPECT_EQ(row.intValue("b"), std::nullopt);
    EXPECT_EQ(row.string("d"), "x");
    // Filtering on the renamed column works with no rows matching.
    EXPECT_TRUE(db.query("SELECT * FROM t WHERE c = 5").empty());
}

TEST_F(StatementCache, ManyDifferentTextsKeepABoundedNumber)
{
    // Each of the 500 distinct statement texts returns its own number.
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT %1").arg(i)), i);
    // No more than 64 statements stay prepared at once.
    EXPECT_LE(keptStatements(), 64);
    db.close();
    // After close, queries throw instead of reaching kept statements.
    EXPECT_THROW(db.query("SELECT 1"), VellError);
}

} // namespace
