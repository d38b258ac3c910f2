#pragma once

#include "Capture/AppIdentity.h"
#include "Shared/WallClock.h"
#include "Store/ByteSums.h"

#include <QString>

#include <array>
#include <optional>

// The values the store hands out. Enumerations keep the exact texts stored in
// the database; a stored text naming no case is read with a fixed fallback.

// What the user thinks of an app.
enum class AppStatus { new_, learned, allowed, suspicious };

namespace AppStatuses {
inline constexpr std::array<AppStatus, 4> allCases{AppStatus::new_, AppStatus::learned, AppStatus::allowed,
                                                   AppStatus::suspicious};
// "new", "learned", "allowed", "suspicious".
QString text(AppStatus status);
// "New", "Already here", "Allowed", "Suspicious".
QString title(AppStatus status);
// Exact, case-sensitive; anything else gives none.
std::optional<AppStatus> fromText(const QString& text);
} // namespace AppStatuses

// Why an alert was raised.
enum class AlertKind { newApp, rule, blockPending, suspicious, info };

namespace AlertKinds {
inline constexpr std::array<AlertKind, 5> allCases{AlertKind::newApp, AlertKind::rule, AlertKind::blockPending,
                                                   AlertKind::suspicious, AlertKind::info};
// The case name: "newApp", "rule", "blockPending", "suspicious", "info".
QString text(AlertKind kind);
std::optional<AlertKind> fromText(const QString& text);
} // namespace AlertKinds

// What became of an alert.
enum class AlertStatus { open, allowed, suspicious, dismissed };

namespace AlertStatuses {
inline constexpr std::array<AlertStatus, 4> allCases{AlertStatus::open, AlertStatus::allowed, AlertStatus::suspicious,
                                                     AlertStatus::dismissed};
// "open", "allowed", "suspicious", "dismissed".
QString text(AlertStatus status);
std::optional<AlertStatus> fromText(const QString& text);
} // namespace AlertStatuses

// One row of the apps table.
struct AppRecord {
    QString key;
    QString name;
    QString path; // "" when unknown
    std::optional<QString> bundleID;
    bool builtIn = false;
    double firstSeen = 0;
    double lastSeen = 0;
    AppStatus status = AppStatus::new_;
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
    QString note; // never written by the system

    AppIdentity identity() const { return {key, name, path, bundleID, builtIn}; }

    friend bool operator==(const AppRecord&, const AppRecord&) = default;
};

// One row of the connection history, with the app's display name.
struct ConnRecord {
    qint64 id = 0;
    QString day; // local "yyyy-MM-dd" of the look that created the row
    QString appKey;
    QString appName; // the app's name, or the key when the app has no row
    QString proto;   // stored protocol text
    QString remoteIP;
    std::optional<qint64> remotePort;
    std::optional<qint64> localPort;
    QString host;  // "" when not known
    QString iface; // "" when not known
    double firstSeen = 0;
    double lastSeen = 0;
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
    qint64 seenCount = 0;

    // The host, or the address when no host is known, then ":" and the port.
    // An IPv6 address gets no brackets.
    QString remoteText() const;

    friend bool operator==(const ConnRecord&, const ConnRecord&) = default;
};

// One alert. `id` is 0 until the store has saved it.
struct VellAlert {
    qint64 id = 0;
    double time = WallClock::now();
    AlertKind kind = AlertKind::info;
    QString appKey;
    QString appName;
    QString title;
    QString detail;
    QString remote;
    AlertStatus status = AlertStatus::open;

    friend bool operator==(const VellAlert&, const VellAlert&) = default;
};

// One bucket of the traffic history; `time` is the bucket's start.
struct TrafficPoint {
    double time = 0;
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;

    // Both ways, exact (each may be at the 64-bit limit).
    ByteSums::Sum total() const { return ByteSums::Sum(bytesIn) + bytesOut; }

    friend bool operator==(const TrafficPoint&, const TrafficPoint&) = default;
};

// One of the busiest apps of a period.
struct BusyApp {
    QString name;
    QString key;
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;

    // Both ways, exact (each may be at the 64-bit limit).
    ByteSums::Sum total() const { return ByteSums::Sum(bytesIn) + bytesOut; }

    friend bool operator==(const BusyApp&, const BusyApp&) = default;
};

// A host name remembered from reverse DNS.
struct KnownHost {
    QString ip;
    QString name;

    friend bool operator==(const KnownHost&, const KnownHost&) = default;
};
