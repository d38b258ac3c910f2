#pragma once

#include "Shared/VellError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

// Who registered a public address: one answer of an RDAP registry.
struct OwnerInfo {
    QString name;       // the network's registered name
    QString org;        // the organisation, from the first suitable entity
    QString country;    // upper case
    QString start;      // first address of the registered range
    QString end;        // last address of the range
    QString registry;   // host that answered, or "rdap"
    double fetched = 0; // seconds since 1970

    // The organisation (or the name when there is none), then " · " and the country.
    QString summary() const;

    // Keys "name", "org", "country", "start", "end", "registry", "fetched".
    QJsonObject toJson() const;
    static std::optional<OwnerInfo> fromJson(const QJsonObject& object);

    friend bool operator==(const OwnerInfo&, const OwnerInfo&) = default;
};

// A request that never got a usable HTTP answer: no connection, TLS failure,
// a refused or endless redirect, or the time-out. The text is the HTTP
// client's own.
struct NetworkFailure {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString text;

    friend bool operator==(const NetworkFailure&, const NetworkFailure&) = default;
};

using OwnerOutcome = std::variant<OwnerInfo, VellError, NetworkFailure>;

// Asks the registry service who owns a public address. Keeps no state: the
// caller remembers answers and failures.
namespace OwnerLookup {

using Completion = std::function<void(const OwnerOutcome&)>;

// The setting that holds the registry service's base address (http or https).
inline const QString registryKey = QStringLiteral("pm.rdapRegistry");
inline const QString defaultRegistry = QStringLiteral("https://rdap.org");
// A request that has not finished by then is abandoned. Tests shorten it.
inline std::chrono::milliseconds timeout{15000};
// Answers larger than this are refused unread.
inline constexpr qint64 maxAnswerBytes = 1024 * 1024;
inline constexpr int maxRedirects = 5;

// The configured base address, or the default when the setting is absent or
// not an http(s) address.
QUrl registryBase();
// Base + "/registry/ip/" + the printed address; none unless the text is a
// public internet address.
std::optional<QUrl> url(const QString& address);
// Call on the main thread. The completion runs on the main thread: during
// this call for an address that is refused, later otherwise.
void fetch(const QString& address, Completion completion);
std::optional<OwnerInfo> parse(const QByteArray& bytes, const QString& registry, double now);
// Whether the answer's range holds the address (both ends included).
bool covers(const OwnerInfo& info, const QString& address);
// The text the user reads for a failed outcome; "" for an answer.
QString failureText(const OwnerOutcome& outcome);

} // namespace OwnerLookup
