#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// What the app resolver reads from an application bundle: its identifier and
// its info dictionary (Contents/Info.plist, XML or binary).
struct AppBundle {
    QVariantMap info; // empty when the bundle has no readable info dictionary

    // The bundle at a folder; none when the path is not an existing folder.
    static std::optional<AppBundle> open(const QString& path);

    // "CFBundleIdentifier" when it is a text.
    std::optional<QString> identifier() const;
    // The value of a key when it is a text (an empty text included).
    std::optional<QString> text(const QString& key) const;
};
