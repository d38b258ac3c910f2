/*
 * Writes JSON objects in one fixed text form and reads typed members back. pretty walks the value
 * tree through writeObject, writeArray and writeValue, which recurse with a depth that sets the
 * indent; strings are escaped byte by byte over their UTF-8. isoUtc and parseIsoUtc convert
 * between seconds and one exact UTC text, clamped to four-digit years. Reader wraps one object and
 * keeps a single ok flag that any failed read clears for good, so callers read every member and
 * check ok once.
 */
#include "Shared/JsonText.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace JsonText {

namespace {

// A JSON number that is a whole qint64. toInteger answers its default for
// any other number; two different defaults tell that apart from a real 0.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 whole = value.toInteger(0);
    // 1.5 gives 0 with default 0 and 1 with default 1, so none; 0.0 gives 0 both times, so 0.
    if (whole == 0 && value.toInteger(1) != 0)
        return std::nullopt;
    return whole;
}

void writeString(QByteArray& out, const QString& text)
{
    out += '"';
    // Bytes of multi-byte UTF-8 characters are 0x80 or above, so they are copied unchanged; only
    // ASCII controls, the quote and the backslash are escaped.
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += "\\u00" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    out += '"';
}

// Declared ahead because objects and arrays hold values that writeValue writes, and it calls back
// into them.
void writeValue(QByteArray& out, const QJsonValue& value, int depth);

void newLine(QByteArray& out, int depth)
{
    out += '\n';
    out += QByteArray(2 * depth, ' ');
}

void writeObject(QByteArray& out, const QJsonObject& object, int depth)
{
    // Empty containers stay on one line with no inner newline.
    if (object.isEmpty()) {
        out += "{}";
        return;
    }
    QStringList keys = object.keys();
    std::sort(keys.begin(), keys.end()); // code-unit order, whatever the container keeps
    out += '{';
    for (qsizetype i = 0; i < keys.size(); ++i) {
        newLine(out, depth + 1);
        writeString(out, keys[i]);
        out += " : ";
        writeValue(out, object.value(keys[i]), depth + 1);
        // Every member but the last gets a comma, so no trailing comma is written.
        if (i + 1 < keys.size())
            out += ',';
    }
    newLine(out, depth);
    out += '}';
}

void writeArray(QByteArray& out, const QJsonArray& array, int depth)
{
    if (array.isEmpty()) {
        out += "[]";
        return;
    }
    out += '[';
    for (qsizetype i = 0; i < array.size(); ++i) {
        newLine(out, depth + 1);
        writeValue(out, array.at(i), depth + 1);
        if (i + 1 < array.size())
            out += ',';
    }
    newLine(out, depth);
    out += ']';
}

void writeValue(QByteArray& out, const QJsonValue& value, int depth)
{
    switch (value.type()) {
    case QJsonValue::Object: writeObject(out, value.toObject(), depth); break;
    case QJsonValue::Array: writeArray(out, value.toArray(), depth); break;
    case QJsonValue::String: writeString(out, value.toString()); break;
    case QJsonValue::Bool: out += value.toBool() ? "true" : "false"; break;
    case QJsonValue::Double:
        // Whole numbers print as integers, so 3.0 becomes "3"; others take the shortest round-trip
        // form such as "0.1"; a non-finite number becomes null.
        if (const auto whole = wholeNumber(value))
            out += QByteArray::number(*whole);
        else if (std::isfinite(value.toDouble()))
            out += QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        else
            out += "null";
        break;
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += "null"; break;
    }
}

// The first and last whole seconds that have a four-digit year.
const qint64 firstSecond = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
const qint64 lastSecond = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();

// Exactly `count` ASCII digits at `at`, as a number; -1 when not.
int digits(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // The caller must have `count` characters from `at`; parseIsoUtc checks the length of 20
        // first.
        const QChar c = text[at + i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

bool isUnicode(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().isValidUtf16();
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return isUnicode(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.key().isValidUtf16() || !isUnicode(it.value()))
                return false;
        }
    }
    // Numbers, booleans and null hold no text and pass.
    return true;
}

QByteArray pretty(const QJsonObject& object)
{
    QByteArray out;
    writeObject(out, object, 0);
    return out;
}

QString isoUtc(double seconds)
{
    // NaN becomes second 0; floor sends -0.5 to -1, the second before 0, and 1.5 to 1. Infinities
    // clamp to the bounds.
    const double whole = std::isnan(seconds) ? 0.0 : std::floor(seconds);
    const qint64 s = whole <= double(firstSecond)  ? firstSecond
                     : whole >= double(lastSecond) ? lastSecond
                                                   : qint64(whole);
    const QDateTime t = QDateTime::fromSecsSinceEpoch(s, Qt::UTC);
    const QDate d = t.date();
    const QTime h = t.time();
    // %04d keeps the year four digits wide, so year 1 prints as 0001.
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(), h.hour(), h.minute(),
                             h.second());
}

std::optional<double> parseIsoUtc(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ssZ
    if (text.size() != 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':' || text[19] != u'Z')
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // digits gives -1 for a non-digit, and year 0 is refused, so years stay within what isoUtc
    // writes.
    if (year < 1 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // QDate and QTime refuse month 13, a day past the month's end, hour 24 or second 60.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return double(QDateTime(date, time, Qt::UTC).toSecsSinceEpoch());
}

QString Reader::string(QStringView key)
{
    const QJsonValue v = object_.value(key);
    // Once false, ok_ stays false; the value still comes back as toString's default.
    ok_ = ok_ && v.isString();
    return v.toString();
}

bool Reader::boolean(QStringView key)
{
    const QJsonValue v = object_.value(key);
    ok_ = ok_ && v.isBool();
    return v.toBool();
}

qint64 Reader::integer(QStringView key)
{
    const auto v = wholeNumber(object_.value(key));
    ok_ = ok_ && v.has_value();
    return v.value_or(0);
}

std::optional<qint64> Reader::optionalInteger(QStringView key)
{
    const QJsonValue v = object_.value(key);
    // Only absence or null gives none without failing; a string or 1.5 marks the reader failed.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const auto whole = wholeNumber(v);
    ok_ = ok_ && whole.has_value();
    return whole;
}

QJsonArray Reader::array(QStringView key)
{
    const QJsonValue v = object_.value(key);
    ok_ = ok_ && v.isArray();
    return v.toArray();
}

double Reader::date(QStringView key)
{
    // string already fails the reader for a missing or non-string member; text in another form
    // fails it here.
    const auto t = parseIsoUtc(string(key));
    ok_ = ok_ && t.has_value();
    return t.value_or(0);
}

} // namespace JsonText
