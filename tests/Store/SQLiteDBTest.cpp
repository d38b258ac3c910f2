/*
 * Checks SQLiteDB, a wrapper over a SQLite connection that throws VellError of kind database
 * carrying SQLite's own message text. The fixture gives each test a temporary folder, and
 * thrownText() runs a call, returning the error text or failing when nothing is thrown. The tests
 * cover opening modes, binding each argument type, reading rows into SQLRow keyed by column name,
 * the results of run() and exec(), scalarInt() falling back to 0, SQLRow's conversion rules,
 * transactions, and behaviour after close().
 */
#include "Store/SQLiteDB.h"

#include "Shared/VellError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

namespace {

class SQLiteDBTest : public ::testing::Test {
protected:
    // QTemporaryDir removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }

    // The VellError text a call throws, or a failure when it throws nothing.
    template <class F>
    static QString thrownText(F&& call)
    {
        try {
            call();
        } catch (const VellError& e) {
            // Every failure from SQLiteDB is expected to be of the database kind.
            EXPECT_EQ(e.kind(), VellError::Kind::database);
            return e.text();
        }
        // A call that returns normally yields an empty string after the recorded failure, so the
        // caller's text comparison fails too.
        ADD_FAILURE() << "nothing was thrown";
        return {};
    }
};

TEST_F(SQLiteDBTest, OpeningCreatesOnlyWhenWritingAndReportsSQLiteText)
{
    // A folder that cannot exist: a path below a regular file.
    QFile plain(file("plain"));
    // A regular file named plain makes the folder plain/sub impossible to create, so opening below
    // it must fail.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The default mode creates a missing database file, but it cannot create the folders above it.
    EXPECT_EQ(thrownText([&] { SQLiteDB db(file("plain/sub/x.sqlite")); }), "unable to open database file");

    // The second argument opens the file read-only, so a missing file is not created and opening
    // fails.
    EXPECT_EQ(thrownText([&] { SQLiteDB db(file("missing.sqlite"), true); }), "unable to open database file");
    EXPECT_FALSE(QFile::exists(file("missing.sqlite")));

    {
        SQLiteDB db(file("new.sqlite"));
        EXPECT_EQ(db.path(), file("new.sqlite"));
        // A writable connection turns foreign key enforcement on, while the read-only one below
        // leaves it off.
        EXPECT_EQ(db.scalarInt("PRAGMA foreign_keys"), 1);
        db.exec("CREATE TABLE t(x)");
    }
    EXPECT_TRUE(QFile::exists(file("new.sqlite")));

    SQLiteDB reader(file("new.sqlite"), true);
    EXPECT_EQ(reader.scalarInt("PRAGMA foreign_keys"), 0);
    // Writes through a read-only connection fail with SQLite's message.
    EXPECT_EQ(thrownText([&] { reader.run("INSERT INTO t VALUES (1)"); }), "attempt to write a readonly database");
}

TEST_F(SQLiteDBTest, ArgumentsBindByTheirType)
{
    SQLiteDB db(file("bind.sqlite"));
    db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v)");
    // Each case gives an argument, the type SQLite reports for the stored value, and the value
    // read back.
    struct Case {
        SQLArg arg;
        const char* type;
        SQLValue stored;
    };
    // Text with an embedded NUL reads back only as "ab", the part before the NUL.
    const QString withNul = QString("ab") + QChar(0) + "cd";
    // Booleans are stored as the integers 1 and 0, an empty std::optional as NULL, and an empty
    // QByteArray as an empty blob rather than NULL.
    const std::vector<Case> cases{
        {SQLArg(), "null", SQLValue::null()},
        {std::optional<qint64>(), "null", SQLValue::null()},
        {std::optional<qint64>(7), "integer", SQLValue::integer(7)},
        {qint64(-9000000000), "integer", SQLValue::integer(-9000000000)},
        {qint32(-5), "integer", SQLValue::integer(-5)},
        {true, "integer", SQLValue::integer(1)},
        {false, "integer", SQLValue::integer(0)},
        {1700000000.25, "real", SQLValue::real(1700000000.25)},
        {QString::fromUtf8("Zürich"), "text", SQLValue::text(QString::fromUtf8("Zürich"))},
        {withNul, "text", SQLValue::text("ab")},
        {QByteArray(), "blob", SQLValue::blob({})},
        {QByteArray("\0\1", 2), "blob", SQLValue::blob(QByteArray("\0\1", 2))},
    };
    for (const Case& c : cases) {
        // run() returns the new row's id, which is used to select just that row.
        const qint64 id = db.run("INSERT INTO t(v) VALUES (?)", {c.arg});
        const auto rows = db.query("SELECT typeof(v) AS type, v FROM t WHERE id = ?", {id});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].str("type"), c.type) << "row " << id;
        EXPECT_EQ(rows[0].value("v"), c.stored) << "row " << id;
    }
}

TEST_F(SQLiteDBTest, QueryKeysRowsByColumnNameAndReadsEveryType)
{
    SQLiteDB db(file("q.sqlite"));
    // Two columns are named a and the later one wins, so the row has six keys, not seven, and a
    // reads 2.
    const auto rows = db.query("SELECT 1 AS a, 2 AS a, 2.5 AS r, 'x' AS t, x'' AS b, NULL AS n, "
                               "CAST(x'41ff' AS TEXT) AS bad");
    ASSERT_EQ(rows.size(), 1u);
    const SQLRow& row = rows[0];
    EXPECT_EQ(row.size(), 6);
    EXPECT_EQ(row.value("a"), SQLValue::integer(2));
    EXPECT_EQ(row.value("r"), SQLValue::real(2.5));
    EXPECT_EQ(row.value("t"), SQLValue::text("x"));
    EXPECT_EQ(row.value("b").kind(), SQLValue::Kind::blob);
    EXPECT_EQ(row.data("b"), QByteArray());
    EXPECT_EQ(row.value("n").kind(), SQLValue::Kind::null);
    // The invalid UTF-8 byte in the text column is read as U+FFFD.
    EXPECT_EQ(row.str("bad"), QString("A") + QChar(0xFFFD));
    // Values compare by kind as well as by number.
    EXPECT_NE(SQLValue::integer(2), SQLValue::real(2));
    // A query with no rows gives an empty list, not an error.
    EXPECT_TRUE(db.query("SELECT 1 WHERE 0").empty());
}

TEST_F(SQLiteDBTest, RunStepsOnceAndCountsChanges)
{
    SQLiteDB db(file("run.sqlite"));
    db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v); INSERT INTO t(v) VALUES (1), (2);");
    // The script's two rows got ids 1 and 2, so this insert gets id 3.
    EXPECT_EQ(db.run("INSERT INTO t(v) VALUES (3)"), 3);
    // A SELECT inserts nothing, yet run() still returns 3, the last inserted id, rather than a row
    // value.
    EXPECT_EQ(db.run("SELECT v FROM t"), 3);
    db.run("UPDATE t SET v = 0 WHERE v > 1");
    // changes() counts the rows touched by the last statement. The values 2 and 3 exceed 1, so it
    // is 2.
    EXPECT_EQ(db.changes(), 2);
    db.run("UPDATE t SET v = 0 WHERE id = 99");
    EXPECT_EQ(db.changes(), 0);

    EXPECT_EQ(thrownText([&] { db.run("INSERT INTO nowhere VALUES (1)"); }), "no such table: nowhere");
    // Text holding no statement at all is refused, with SQLite's no-error message as the text.
    EXPECT_EQ(thrownText([&] { db.query("  -- nothing but a comment"); }), "not an error");
    // A script stops at its first failure; what ran before stays done.
    EXPECT_EQ(thrownText([&] { db.exec("INSERT INTO t(v) VALUES (9); INSERT INTO nowhere VALUES (1);"); }),
              "no such table: nowhere");
    // The first insert of the failed script stayed in the table.
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM t WHERE v = 9"), 1);
}

TEST_F(SQLiteDBTest, ScalarIntNeverFails)
{
    SQLiteDB db(file("s.sqlite"));
    // Any failure, missing row, NULL or non-numeric value gives 0. Text counts only when it is
    // wholly a signed integer with no spaces, and reals are truncated toward zero, so 2.9 gives 2
    // and -2.9 gives -2.
    const std::vector<std::pair<const char*, qint64>> cases{
        {"SELECT nonsense FROM nowhere", 0},
        {"SELECT 1 WHERE 0", 0},
        {"SELECT NULL", 0},
        {"SELECT 'abc'", 0},
        {"SELECT '12'", 12},
        {"SELECT '-3'", -3},
        {"SELECT '+'", 0},
        {"SELECT ' 12'", 0},
        {"SELECT 2.9", 2},
        {"SELECT -2.9", -2},
        {"SELECT x'01'", 0},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(db.scalarInt(sql), expected) << sql;
}

TEST_F(SQLiteDBTest, RowAccessorsConvertByTheirRules)
{
    const SQLRow row{{"i", SQLValue::integer(-5)},
                     {"r", SQLValue::real(1.9)},
                     {"nr", SQLValue::real(-1.9)},
                     {"whole", SQLValue::real(2)},
                     {"huge", SQLValue::real(1e300)},
                     {"t12", SQLValue::text("+12")},
                     {"t15", SQLValue::text("1.5")},
                     {"tsp", SQLValue::text(" 1.5")},
                     {"t2", SQLValue::text("2")},
                     {"abc", SQLValue::text("abc")},
                     {"max", SQLValue::text("9223372036854775807")},
                     {"over", SQLValue::text("9223372036854775808")},
                     {"min", SQLValue::text("-9223372036854775808")},
                     {"b", SQLValue::blob("xy")},
                     {"n", SQLValue::null()}};
    // intValue truncates reals toward zero and gives nullopt for reals outside the qint64 range.
    // It accepts text, including a leading plus sign, only when the text is a whole integer within
    // range. It gives nullopt for blobs and missing columns.
    EXPECT_EQ(row.intValue("i"), -5);
    EXPECT_EQ(row.intValue("r"), 1);
    EXPECT_EQ(row.intValue("nr"), -1);
    EXPECT_EQ(row.intValue("huge"), std::nullopt);
    EXPECT_EQ(row.intValue("t12"), 12);
    EXPECT_EQ(row.intValue("t15"), std::nullopt);
    EXPECT_EQ(row.intValue("max"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(row.intValue("over"), std::nullopt);
    EXPECT_EQ(row.intValue("min"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(row.intValue("b"), std::nullopt);
    EXPECT_EQ(row.intValue("missing"), std::nullopt);

    // doubleValue reads integers and decimal text, but gives nullopt for text with a leading
    // space, for words and for NULL.
    EXPECT_EQ(row.doubleValue("i"), -5.0);
    EXPECT_EQ(row.doubleValue("t15"), 1.5);
    EXPECT_EQ(row.doubleValue("tsp"), std::nullopt);
    EXPECT_EQ(row.doubleValue("abc"), std::nullopt);
    EXPECT_EQ(row.doubleValue("n"), std::nullopt);

    // string() writes a whole real with ".0" and gives nullopt only for NULL here. str() on a blob
    // gives empty text, and data() gives bytes only for blobs.
    EXPECT_EQ(row.string("i"), "-5");
    EXPECT_EQ(row.string("whole"), "2.0");
    EXPECT_EQ(row.string("r"), "1.9");
    EXPECT_EQ(row.string("n"), std::nullopt);
    EXPECT_EQ(row.str("b"), "");
    EXPECT_EQ(row.data("b"), QByteArray("xy"));
    EXPECT_EQ(row.data("t2"), std::nullopt);

    // boolValue is true for the text "2" and the real 1.9, and false for non-numeric text, NULL
    // and missing columns.
    EXPECT_TRUE(row.boolValue("t2"));
    EXPECT_TRUE(row.boolValue("r"));
    EXPECT_FALSE(row.boolValue("abc"));
    EXPECT_FALSE(row.boolValue("n"));
    EXPECT_FALSE(row.boolValue("missing"));
}

TEST_F(SQLiteDBTest, TransactionsCommitRollBackAndDoNotNest)
{
    SQLiteDB db(file("tx.sqlite"));
    db.exec("CREATE TABLE t(v)");
    // A body that throws rolls the transaction back, and its own exception reaches the caller
    // unchanged.
    try {
        db.transaction([&] {
            db.run("INSERT INTO t VALUES (1)");
            throw std::runtime_error("body failed");
        });
        FAIL() << "the body's error was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "body failed");
    }
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM t"), 0);

    db.transaction([&] { db.run("INSERT INTO t VALUES (2)"); });
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM t"), 1);

    // Starting a transaction inside another fails with SQLite's message before the inner body
    // runs. The outer insert is rolled back, so the count stays 1.
    bool innerRan = false;
    EXPECT_EQ(thrownText([&] {
                  db.transaction([&] {
                      db.run("INSERT INTO t VALUES (3)");
                      db.transaction([&] { innerRan = true; });
                  });
              }),
              "cannot start a transaction within a transaction");
    EXPECT_FALSE(innerRan);
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM t"), 1);

    // Another connection holding the write lock makes BEGIN fail after the
    // busy time-out; the body never runs.
    SQLiteDB other(file("tx.sqlite"));
    // BEGIN IMMEDIATE takes the write lock on the second connection.
    other.exec("BEGIN IMMEDIATE");
    // A 10 ms busy time-out keeps the failing wait short.
    sqlite3_busy_timeout(db.handle(), 10);
    bool ran = false;
    EXPECT_EQ(thrownText([&] { db.transaction([&] { ran = true; }); }), "database is locked");
    EXPECT_FALSE(ran);
    // The lock is released before either connection closes.
    other.exec("ROLLBACK");
}

TEST_F(SQLiteDBTest, ClosedConnectionRefusesWork)
{
    SQLiteDB db(file("c.sqlite"));
    db.close();
    // A second close() is allowed.
    db.close();
    EXPECT_EQ(db.handle(), nullptr);
    EXPECT_EQ(thrownText([&] { db.exec("SELECT 1"); }), "closed");
    EXPECT_EQ(thrownText([&] { db.run("SELECT 1"); }), "closed");
    EXPECT_EQ(thrownText([&] { db.query("SELECT 1"); }), "closed");
    EXPECT_EQ(thrownText([&] { db.transaction([] {}); }), "closed");
    // scalarInt still returns 0 rather than throwing, and lastError reports the closed state.
    EXPECT_EQ(db.scalarInt("SELECT 1"), 0);
    EXPECT_EQ(db.lastError(), "closed");
}

} // namespace
