#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One cell of a result row, as SQLite typed it.
class SQLValue {
public:
    enum class Kind { integer, real, text, blob, null };

    SQLValue() = default; // null
    static SQLValue integer(qint64 v) { return SQLValue(Data{std::in_place_index<0>, v}); }
    static SQLValue real(double v) { return SQLValue(Data{std::in_place_index<1>, v}); }
    static SQLValue text(const QString& v) { return SQLValue(Data{std::in_place_index<2>, v}); }
    static SQLValue blob(const QByteArray& v) { return SQLValue(Data{std::in_place_index<3>, v}); }
    static SQLValue null() { return {}; }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    // The payload of the matching case; callers check kind() first.
    qint64 intPayload() const { return std::get<0>(data_); }
    double realPayload() const { return std::get<1>(data_); }
    const QString& textPayload() const { return std::get<2>(data_); }
    const QByteArray& blobPayload() const { return std::get<3>(data_); }

    // Same case and equal payloads; a real equals no integer.
    friend bool operator==(const SQLValue&, const SQLValue&) = default;

    // The shortest decimal text that reads back to the same double; a whole
    // number keeps ".0" ("2.0").
    static QString realText(double v);
    // A base-10 integer: an optional single sign, then digits only, within
    // the 64-bit range.
    static std::optional<qint64> parseInt(const QString& text);

private:
    using Data = std::variant<qint64, double, QString, QByteArray, std::monostate>;
    explicit SQLValue(Data d) : data_(std::move(d)) {}
    Data data_{std::monostate{}};
};

// One result row: one cell per distinct column name (the alias when the SQL
// gives one). The rows of one query share their column index, so a row costs
// its cells and nothing more.
class SQLRow {
public:
    SQLRow() = default;
    // A row of the given cells; a later cell of the same name replaces an
    // earlier one.
    SQLRow(std::initializer_list<std::pair<QString, SQLValue>> cells);

    // The cell of that column; null when the row has no such column.
    SQLValue value(const QString& column) const;
    bool contains(const QString& column) const { return find(column) != nullptr; }
    // The distinct column names, in no particular order.
    QStringList columns() const { return index_ ? index_->keys() : QStringList(); }
    qsizetype size() const { return qsizetype(cells_.size()); }

    std::optional<qint64> intValue(const QString& column) const;
    std::optional<double> doubleValue(const QString& column) const;
    std::optional<QString> string(const QString& column) const;
    QString str(const QString& column) const { return string(column).value_or(QString()); }
    std::optional<QByteArray> data(const QString& column) const;
    bool boolValue(const QString& column) const { return intValue(column).value_or(0) != 0; }

private:
    friend class SQLiteDB;
    using Index = QHash<QString, qsizetype>; // column name to cell
    const SQLValue* find(const QString& column) const;

    std::shared_ptr<const Index> index_;
    std::vector<SQLValue> cells_;
};

// One statement argument. The constructors are deliberately narrow, so that a
// string literal or an unsigned count cannot silently bind as something else.
class SQLArg {
public:
    SQLArg() = default; // NULL
    SQLArg(std::nullopt_t) {}
    template <std::signed_integral T>
    requires(!std::same_as<T, bool>) SQLArg(T v) : data_(qint64(v)) {}
    SQLArg(bool v) : data_(qint64(v ? 1 : 0)) {}
    SQLArg(double v) : data_(v) {}
    SQLArg(const QString& v) : data_(v) {}
    SQLArg(const QByteArray& v) : data_(v) {}
    template <class T>
    SQLArg(const std::optional<T>& v)
    {
        if (v)
            *this = SQLArg(*v);
    }
    template <class T>
    SQLArg(const T*) = delete;

private:
    friend class SQLiteDB;
    std::variant<std::monostate, qint64, double, QString, QByteArray> data_;
};

using SQLArgs = std::vector<SQLArg>;

// The one connection of a store to its database file. Synchronous and used
// from one thread at a time; every failure is a VellError::database carrying
// SQLite's own text. Each statement text is prepared once and kept for the
// next call with the same text.
class SQLiteDB {
public:
    // Read-write opening creates a missing file and switches foreign keys on.
    explicit SQLiteDB(const QString& path, bool readOnly = false);
    ~SQLiteDB();
    SQLiteDB(const SQLiteDB&) = delete;
    SQLiteDB& operator=(const SQLiteDB&) = delete;

    sqlite3* handle() const { return handle_; }
    const QString& path() const { return path_; }

    // Runs a script of fixed statements, stopping at the first failure.
    void exec(const QString& sql);
    // Runs one statement (stepped once) and answers the last insert row id.
    qint64 run(const QString& sql, const SQLArgs& args = {});
    // Rows changed by the latest finished insert, update or delete.
    int changes() const;
    std::vector<SQLRow> query(const QString& sql, const SQLArgs& args = {});
    // Hands each result row to `row` as SQLite's own statement, to be read
    // with sqlite3_column_* before the call returns: for reads that fold a
    // large table into a small answer without making a row object each.
    void each(const QString& sql, const SQLArgs& args, const std::function<void(sqlite3_stmt*)>& row);
    // The first column of the first row as an integer; 0 on any failure.
    qint64 scalarInt(const QString& sql, const SQLArgs& args = {}) noexcept;
    // How long a statement waits for another connection's lock before it
    // fails with "database is locked".
    static constexpr std::chrono::milliseconds lockWait{3000};
    // While it lives, the connection waits at most `wait` for another
    // connection's lock: for work on the window's thread that another
    // program holding the write lock must not stall. A transaction waits
    // that long for the write lock only; once it holds it, the usual wait.
    class ShortLockWait {
    public:
        ShortLockWait(SQLiteDB& db, std::chrono::milliseconds wait);
        ~ShortLockWait();
        ShortLockWait(const ShortLockWait&) = delete;
        ShortLockWait& operator=(const ShortLockWait&) = delete;

    private:
        SQLiteDB& db_;
        std::chrono::milliseconds before_;
    };
    // Runs the body inside BEGIN IMMEDIATE … COMMIT; on any throw it rolls
    // back and rethrows the body's own error. Transactions do not nest.
    void transaction(const std::function<void()>& body);
    // Whether a transaction is open on the connection.
    bool inTransaction() const;
    // The body inside the transaction already open, or in one of its own.
    void withinTransaction(const std::function<void()>& body);
    QString lastError() const;
    // Every statement that failed since the connection opened, also those
    // whose error a store read turned into an empty answer: a caller that
    // must not take "nothing" for an answer compares the count before and
    // after its reads.
    int failures() const { return failures_; }
    // SQLite's text for the latest of them.
    const QString& lastFailure() const { return lastFailure_; }
    void close();

private:
    struct Statement {
        sqlite3_stmt* handle = nullptr;
        // Where each result column goes in a row, shared by all rows of all
        // runs; made again after SQLite prepared the statement afresh for a
        // changed schema.
        std::shared_ptr<const SQLRow::Index> index;
        std::vector<size_t> cellOf;
        int layoutPrepared = -1; // the statement's re-prepare count the layout belongs to
    };

    // The usual wait while it lives, whatever shorter wait is in force.
    class UsualWait {
    public:
        explicit UsualWait(SQLiteDB& db);
        ~UsualWait();
        UsualWait(const UsualWait&) = delete;
        UsualWait& operator=(const UsualWait&) = delete;

    private:
        SQLiteDB& db_;
        bool raised_;
    };

    [[noreturn]] void fail(const QString& text);
    Statement& prepare(const QString& sql, const SQLArgs& args);
    void finalizeStatements();
    QString errorText() const;

    sqlite3* handle_ = nullptr;
    std::chrono::milliseconds wait_ = lockWait;
    QString path_;
    QHash<QString, Statement> statements_; // by SQL text, reset after every use
    // The statements last found, by the address and length of their text.
    struct Recent {
        const QChar* data = nullptr;
        qsizetype size = 0;
        Statement* statement = nullptr;
    };
    std::array<Recent, 32> recent_{};
    std::vector<QByteArray> boundTexts_; // the UTF-8 arguments of the running statement
    std::vector<char> asciiTexts_;       // and its ASCII ones, each ended by a NUL
    int failures_ = 0;
    QString lastFailure_;
};
