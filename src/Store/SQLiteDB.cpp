#include "Store/SQLiteDB.h"

#include "Shared/CanonicalText.h"
#include "Shared/VellError.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const QString closedText = QStringLiteral("closed");

// Hands a cached statement back on every way out of the function that used
// it: reset, so that it holds no read lock and can run again, and with its
// arguments cleared before the texts they point into go.
struct StatementGuard {
    sqlite3_stmt* statement;
    std::vector<QByteArray>& texts;
    ~StatementGuard()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        texts.clear();
    }
};

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Enough for every fixed statement of the store; texts built from search
// terms could otherwise fill the cache without end.
constexpr qsizetype statementLimit = 64;

std::optional<qint64> truncated(double v)
{
    // The largest double below 2^63; anything outside has no 64-bit value.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(v) || v >= limit || v < -limit)
        return std::nullopt;
    return qint64(std::trunc(v));
}

std::optional<double> parseDouble(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // from_chars reads C-locale numbers and never skips white space; it only
    // lacks the optional plus sign.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    return value;
}

} // namespace

QString SQLValue::realText(double v)
{
    return CanonicalText::shortestDecimalWithFraction(v);
}

std::optional<qint64> SQLValue::parseInt(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the 64-bit minimum fits.
    qint64 value = 0;
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == minimum)
            return std::nullopt;
        value = -value;
    }
    return value;
}

SQLRow::SQLRow(std::initializer_list<std::pair<QString, SQLValue>> cells)
{
    auto index = std::make_shared<Index>();
    for (const auto& [name, value] : cells) {
        const auto it = index->constFind(name);
        if (it != index->constEnd()) {
            cells_[size_t(*it)] = value;
        } else {
            index->insert(name, qsizetype(cells_.size()));
            cells_.push_back(value);
        }
    }
    index_ = std::move(index);
}

const SQLValue* SQLRow::find(const QString& column) const
{
    if (!index_)
        return nullptr;
    const auto it = index_->constFind(column);
    return it == index_->constEnd() ? nullptr : &cells_[size_t(*it)];
}

SQLValue SQLRow::value(const QString& column) const
{
    const SQLValue* cell = find(column);
    return cell ? *cell : SQLValue();
}

std::optional<qint64> SQLRow::intValue(const QString& column) const
{
    const SQLValue* cell = find(column);
    if (!cell)
        return std::nullopt;
    switch (cell->kind()) {
    case SQLValue::Kind::integer: return cell->intPayload();
    case SQLValue::Kind::real: return truncated(cell->realPayload());
    case SQLValue::Kind::text: return SQLValue::parseInt(cell->textPayload());
    default: return std::nullopt;
    }
}

std::optional<double> SQLRow::doubleValue(const QString& column) const
{
    const SQLValue* cell = find(column);
    if (!cell)
        return std::nullopt;
    switch (cell->kind()) {
    case SQLValue::Kind::integer: return double(cell->intPayload());
    case SQLValue::Kind::real: return cell->realPayload();
    case SQLValue::Kind::text: return parseDouble(cell->textPayload());
    default: return std::nullopt;
    }
}

std::optional<QString> SQLRow::string(const QString& column) const
{
    const SQLValue* cell = find(column);
    if (!cell)
        return std::nullopt;
    switch (cell->kind()) {
    case SQLValue::Kind::integer: return QString::number(cell->intPayload());
    case SQLValue::Kind::real: return SQLValue::realText(cell->realPayload());
    case SQLValue::Kind::text: return cell->textPayload();
    default: return std::nullopt;
    }
}

std::optional<QByteArray> SQLRow::data(const QString& column) const
{
    const SQLValue* cell = find(column);
    if (!cell || cell->kind() != SQLValue::Kind::blob)
        return std::nullopt;
    return cell->blobPayload();
}

SQLiteDB::SQLiteDB(const QString& path, bool readOnly) : path_(path)
{
    sqlite3* opened = nullptr;
    // One thread at a time uses a connection, so SQLite need not lock it on
    // every call.
    const int flags = SQLITE_OPEN_NOMUTEX |
                      (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(path.toUtf8().constData(), &opened, flags, nullptr) != SQLITE_OK) {
        const QString text = opened ? QString::fromUtf8(sqlite3_errmsg(opened)) : QStringLiteral("could not open");
        sqlite3_close(opened);
        throw VellError::database(text);
    }
    handle_ = opened;
    sqlite3_busy_timeout(handle_, int(lockWait.count()));
    if (!readOnly) {
        try {
            exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        } catch (...) {
            close();
            throw;
        }
    }
}

SQLiteDB::~SQLiteDB()
{
    close();
}

QString SQLiteDB::errorText() const
{
    return handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_)) : closedText;
}

QString SQLiteDB::lastError() const
{
    return errorText();
}

void SQLiteDB::fail(const QString& text)
{
    ++failures_;
    lastFailure_ = text;
    throw VellError::database(text);
}

void SQLiteDB::exec(const QString& sql)
{
    if (!handle_)
        fail(closedText);
    char* message = nullptr;
    if (sqlite3_exec(handle_, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return;
    const QString text = message ? QString::fromUtf8(message) : errorText();
    sqlite3_free(message);
    fail(text);
}

SQLiteDB::Statement& SQLiteDB::prepare(const QString& sql, const SQLArgs& args)
{
    if (!handle_)
        fail(closedText);
    // The statements are fixed texts, each passed from the same place every
    // time: finding one by where its text lies spares hashing a long text
    // on every run. Equal address and length mean equal text, because the
    // cache's own key holds on to that text, so its memory cannot have been
    // reused for another.
    Recent& recent = recent_[(quintptr(sql.constData()) >> 4) % recent_.size()];
    Statement* found = recent.data == sql.constData() && recent.size == sql.size() ? recent.statement : nullptr;
    if (!found) {
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            if (statements_.size() >= statementLimit)
                finalizeStatements();
            sqlite3_stmt* prepared = nullptr;
            if (sqlite3_prepare_v3(handle_, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &prepared,
                                   nullptr) != SQLITE_OK ||
                !prepared) {
                const QString text = errorText();
                sqlite3_finalize(prepared);
                fail(text);
            }
            // Inserting may move every cached statement.
            recent_.fill({});
            it = statements_.insert(sql, Statement{prepared, {}, {}, -1});
        }
        found = &*it;
        recent = {it.key().constData(), it.key().size(), found};
    }
    sqlite3_stmt* statement = found->handle;
    // ASCII texts, nearly all of them, are bound from one buffer reused from
    // run to run instead of a fresh UTF-8 copy each. It is sized for all of
    // them first, so that it never moves under a bound text.
    qsizetype asciiRoom = 0;
    for (const SQLArg& arg : args) {
        if (arg.data_.index() == 3)
            asciiRoom += std::get<3>(arg.data_).size() + 1;
    }
    asciiTexts_.clear();
    asciiTexts_.reserve(size_t(asciiRoom));
    // Bind errors (more arguments than parameters, say) surface when the
    // statement runs, if at all.
    for (size_t i = 0; i < args.size(); ++i) {
        const int position = int(i) + 1;
        const auto& value = args[i].data_;
        switch (value.index()) {
        case 0: sqlite3_bind_null(statement, position); break;
        case 1: sqlite3_bind_int64(statement, position, std::get<1>(value)); break;
        case 2: sqlite3_bind_double(statement, position, std::get<2>(value)); break;
        case 3: {
            // Kept until the statement is handed back, so SQLite need not
            // copy it. Length -1: the bound text ends at its first NUL
            // character.
            const QString& text = std::get<3>(value);
            if (isAscii(text)) {
                const size_t at = asciiTexts_.size();
                for (const QChar c : text)
                    asciiTexts_.push_back(char(c.unicode()));
                asciiTexts_.push_back('\0');
                sqlite3_bind_text(statement, position, asciiTexts_.data() + at, -1, SQLITE_STATIC);
            } else {
                boundTexts_.push_back(text.toUtf8());
                sqlite3_bind_text(statement, position, boundTexts_.back().constData(), -1, SQLITE_STATIC);
            }
            break;
        }
        case 4: {
            // The caller's arguments outlive the statement's run.
            const QByteArray& bytes = std::get<4>(value);
            // A null pointer would bind NULL; an empty buffer is an empty blob.
            if (bytes.isEmpty())
                sqlite3_bind_zeroblob(statement, position, 0);
            else
                sqlite3_bind_blob(statement, position, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
            break;
        }
        }
    }
    return *found;
}

qint64 SQLiteDB::run(const QString& sql, const SQLArgs& args)
{
    StatementGuard guard{prepare(sql, args).handle, boundTexts_};
    const int result = sqlite3_step(guard.statement);
    if (result != SQLITE_ROW && result != SQLITE_DONE)
        fail(errorText());
    return sqlite3_last_insert_rowid(handle_);
}

int SQLiteDB::changes() const
{
    return handle_ ? sqlite3_changes(handle_) : 0;
}

std::vector<SQLRow> SQLiteDB::query(const QString& sql, const SQLArgs& args)
{
    Statement& cached = prepare(sql, args);
    StatementGuard guard{cached.handle, boundTexts_};
    sqlite3_stmt* statement = guard.statement;
    std::vector<SQLRow> rows;
    for (;;) {
        const int result = sqlite3_step(statement);
        if (result == SQLITE_DONE)
            return rows;
        if (result != SQLITE_ROW)
            fail(errorText());
        // The columns are known for sure only once a step has brought the
        // statement up to date with the schema.
        const int count = sqlite3_column_count(statement);
        if (const int prepared = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
            rows.empty() && prepared != cached.layoutPrepared) {
            // One index for all rows: a column whose name comes again later
            // writes into the same cell, so the later column's value wins.
            auto index = std::make_shared<SQLRow::Index>();
            cached.cellOf.assign(size_t(count), 0);
            for (int i = 0; i < count; ++i) {
                const QString name = QString::fromUtf8(sqlite3_column_name(statement, i));
                auto at = index->find(name);
                if (at == index->end())
                    at = index->insert(name, index->size());
                cached.cellOf[size_t(i)] = size_t(*at);
            }
            cached.index = std::move(index);
            cached.layoutPrepared = prepared;
        }
        SQLRow row;
        row.index_ = cached.index;
        row.cells_.resize(size_t(cached.index->size()));
        for (int i = 0; i < count; ++i) {
            SQLValue& value = row.cells_[cached.cellOf[size_t(i)]];
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER: value = SQLValue::integer(sqlite3_column_int64(statement, i)); break;
            case SQLITE_FLOAT: value = SQLValue::real(sqlite3_column_double(statement, i)); break;
            case SQLITE_TEXT: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                const int bytes = sqlite3_column_bytes(statement, i);
                value = SQLValue::text(text ? QString::fromUtf8(text, qstrnlen(text, bytes)) : QString());
                break;
            }
            case SQLITE_BLOB: {
                const void* blob = sqlite3_column_blob(statement, i);
                const int bytes = sqlite3_column_bytes(statement, i);
                value = SQLValue::blob(blob && bytes > 0 ? QByteArray(static_cast<const char*>(blob), bytes)
                                                         : QByteArray(""));
                break;
            }
            default: value = SQLValue(); break;
            }
        }
        rows.push_back(std::move(row));
    }
}

void SQLiteDB::each(const QString& sql, const SQLArgs& args, const std::function<void(sqlite3_stmt*)>& row)
{
    StatementGuard guard{prepare(sql, args).handle, boundTexts_};
    for (;;) {
        const int result = sqlite3_step(guard.statement);
        if (result == SQLITE_DONE)
            return;
        if (result != SQLITE_ROW)
            fail(errorText());
        row(guard.statement);
    }
}

qint64 SQLiteDB::scalarInt(const QString& sql, const SQLArgs& args) noexcept
{
    try {
        const auto rows = query(sql, args);
        if (rows.empty() || rows.front().cells_.empty())
            return 0;
        // The callers select exactly one column.
        const SQLValue& value = rows.front().cells_.front();
        switch (value.kind()) {
        case SQLValue::Kind::integer: return value.intPayload();
        case SQLValue::Kind::real: return truncated(value.realPayload()).value_or(0);
        case SQLValue::Kind::text: return SQLValue::parseInt(value.textPayload()).value_or(0);
        default: return 0;
        }
    } catch (...) {
        return 0;
    }
}

SQLiteDB::ShortLockWait::ShortLockWait(SQLiteDB& db, std::chrono::milliseconds wait) : db_(db), before_(db.wait_)
{
    db_.wait_ = std::min(wait, before_);
    if (db_.handle_)
        sqlite3_busy_timeout(db_.handle_, int(db_.wait_.count()));
}

SQLiteDB::ShortLockWait::~ShortLockWait()
{
    db_.wait_ = before_;
    if (db_.handle_)
        sqlite3_busy_timeout(db_.handle_, int(before_.count()));
}

SQLiteDB::UsualWait::UsualWait(SQLiteDB& db) : db_(db), raised_(db.wait_ < lockWait)
{
    if (raised_ && db_.handle_)
        sqlite3_busy_timeout(db_.handle_, int(lockWait.count()));
}

SQLiteDB::UsualWait::~UsualWait()
{
    if (raised_ && db_.handle_)
        sqlite3_busy_timeout(db_.handle_, int(db_.wait_.count()));
}

void SQLiteDB::transaction(const std::function<void()>& body)
{
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    // A short wait is for another program's write lock, and the connection
    // holds that lock now. Without write-ahead logging (a file system that
    // refuses it) the commit still has to wait for every reader to finish,
    // the program's own History reader among them: that wait is the usual
    // one. With the log nothing waits from here on.
    const UsualWait usual(*this);
    try {
        body();
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The earlier error is the one worth reporting.
        }
        throw;
    }
}

bool SQLiteDB::inTransaction() const
{
    return !sqlite3_get_autocommit(handle_);
}

void SQLiteDB::withinTransaction(const std::function<void()>& body)
{
    if (inTransaction())
        body();
    else
        transaction(body);
}

void SQLiteDB::finalizeStatements()
{
    for (const Statement& statement : std::as_const(statements_))
        sqlite3_finalize(statement.handle);
    statements_.clear();
    recent_.fill({});
}

void SQLiteDB::close()
{
    if (!handle_)
        return;
    finalizeStatements();
    sqlite3_close_v2(handle_);
    handle_ = nullptr;
}
