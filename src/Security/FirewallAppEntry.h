#pragma once

#include <QString>

// One app of the macOS Application Firewall's own list, in the tool's order.
struct FirewallAppEntry {
    QString path;       // the app's location as the firewall tool lists it
    bool allow = false; // true: incoming connections allowed; false: blocked

    const QString& id() const { return path; }

    friend bool operator==(const FirewallAppEntry&, const FirewallAppEntry&) = default;
};
