#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// What the app resolver reads from an application bundle: its identifier and
// its info dictionary (Contents/Info.plist, XML or binary).
struct AppBundle {
    QVariantMap info; // empty when the bundle has no readable info dictionary

    // The info dictionary's file as it stands, told apart without reading it:
    // rewriting it in place or replacing it changes its stamp, and so do its
    // appearing and disappearing. Equal stamps mean it was not touched.
    struct InfoStamp {
        bool present = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds since 1970
        qint64 changed = 0;  // status change, nanoseconds since 1970
        bool operator==(const InfoStamp&) const = default;
    };

    // The bundle at a folder; none when the path is not an existing folder.
    static std::optional<AppBundle> open(const QString& path);
    // The stamp of the bundle's info dictionary; one stat, nothing read.
    static InfoStamp infoStamp(const QString& path);

    // "CFBundleIdentifier" when it is a text.
    std::optional<QString> identifier() const;
    // The value of a key when it is a text (an empty text included).
    std::optional<QString> text(const QString& key) const;
};
