#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// The app a process belongs to: history, alerts and rules are kept per app.
struct AppIdentity {
    // The bundle identifier, else the outermost app bundle's path, else the
    // executable's path, else "proc:" and the process name.
    QString key;
    QString name;
    QString path; // bundle path, else executable path, else ""
    std::optional<QString> bundleID;
    bool builtIn = false; // lies in a part of the disk that belongs to the system

    // "Part of macOS", "App" or "Program".
    QString kindText() const;

    // Keys "key", "name", "path", "bundleID" (left out when absent), "builtIn".
    QJsonObject toJson() const;
    // None when a key is missing or of the wrong type; a missing or null
    // "bundleID" means none.
    static std::optional<AppIdentity> fromJson(const QJsonObject& object);

    friend bool operator==(const AppIdentity&, const AppIdentity&) = default;
};
size_t qHash(const AppIdentity& app, size_t seed = 0);
