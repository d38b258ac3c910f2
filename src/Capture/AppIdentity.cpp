/*
 * Gives an app identity its kind label, writes it to JSON and reads it back strictly, and hashes
 * the same fields that equality compares.
 */
#include "Capture/AppIdentity.h"

QString AppIdentity::kindText() const
{
    // A system app reads as part of macOS even with a bundle identifier.
    if (builtIn)
        return QStringLiteral("Part of macOS");
    if (bundleID)
        return QStringLiteral("App");
    return QStringLiteral("Program");
}

QJsonObject AppIdentity::toJson() const
{
    QJsonObject object{{"key", key}, {"name", name}, {"path", path}, {"builtIn", builtIn}};
    if (bundleID)
        object.insert("bundleID", *bundleID);
    return object;
}

std::optional<AppIdentity> AppIdentity::fromJson(const QJsonObject& object)
{
    const QJsonValue key = object.value("key"), name = object.value("name"), path = object.value("path"),
                     builtIn = object.value("builtIn"), bundleID = object.value("bundleID");
    if (!key.isString() || !name.isString() || !path.isString() || !builtIn.isBool())
        return std::nullopt;
    AppIdentity app{key.toString(), name.toString(), path.toString(), std::nullopt, builtIn.toBool()};
    if (bundleID.isString())
        app.bundleID = bundleID.toString();
    else if (!bundleID.isUndefined() && !bundleID.isNull())
        return std::nullopt;
    return app;
}

size_t qHash(const AppIdentity& app, size_t seed)
{
    // The presence flag is hashed too, so an absent identifier and an empty one hash apart.
    return qHashMulti(seed, app.key, app.name, app.path, app.bundleID.has_value(), app.bundleID.value_or(QString()),
                      app.builtIn);
}
