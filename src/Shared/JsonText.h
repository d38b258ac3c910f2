#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

// The JSON form of this program's documents (the rules file, the filter
// policy): pretty-printed, keys sorted, each member written as "key" : value,
// dates as whole-second UTC texts. QJsonDocument writes "key": value, so the
// writing is our own; reading goes through QJsonDocument with strict types.
namespace JsonText {

// The object as UTF-8: one member or element per line, two-space indent,
// keys in code-unit order.
QByteArray pretty(const QJsonObject& object);

// Whether every key and string in `value` is Unicode text. The JSON reader
// takes a lone surrogate escape ("\ud800") into a string as it is; written
// back as UTF-8 it becomes "?", so a document holding one would no longer
// say what it said.
bool isUnicode(const QJsonValue& value);

// "yyyy-MM-ddTHH:mm:ssZ" in UTC; the fraction of a second is dropped. Times
// outside the years 1 to 9999 are written as the nearest of those.
QString isoUtc(double seconds);
// Exactly the form above; fractions, offsets and other forms give none.
std::optional<double> parseIsoUtc(QStringView text);

// Typed access to one object's members. A missing member or one of another
// JSON type marks the reader as failed; the value read is then a default.
class Reader {
public:
    explicit Reader(const QJsonObject& object) : object_(object) {}

    QString string(QStringView key);
    bool boolean(QStringView key);
    // A JSON number that is a whole 64-bit integer (1.0 counts, 1.5 does not).
    qint64 integer(QStringView key);
    // As integer, but a missing member or null gives none.
    std::optional<qint64> optionalInteger(QStringView key);
    QJsonArray array(QStringView key);
    // A string in the isoUtc form.
    double date(QStringView key);

    bool ok() const { return ok_; }

private:
    QJsonObject object_;
    bool ok_ = true;
};

} // namespace JsonText
