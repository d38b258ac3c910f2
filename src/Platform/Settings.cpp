/*
 * Keeps the program's preferences in one shared object whose every access takes a mutex. On macOS
 * they go to the platform's native store; elsewhere they go to a JSON file read and written
 * through a QSettings format registered here. When that path holds something other than a regular
 * file, the values live only in an in-memory map until the program ends. Setters emit changed once
 * the lock is released.
 */
#include "Platform/Settings.h"

#include "Platform/RegularFile.h"

#include <QFile>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>

namespace {

bool readJson(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    // A missing, empty or blank file reads as no preferences, and true still tells QSettings the
    // read succeeded.
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // A damaged file reads as empty: every preference then takes its default.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return true;
    const QJsonObject object = doc.object();
    // toVariant turns nested JSON objects and arrays into variant maps and lists.
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().toVariant());
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    // A result of -1 from write is what reports the write as failed to QSettings.
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

QSettings* makeSettings()
{
#ifdef Q_OS_MACOS
    return new QSettings(QSettings::NativeFormat, QSettings::UserScope, "CRVN", "CRVN Portmoor");
#else
    // A function-local static, so the format is registered once, on the first call.
    static const QSettings::Format jsonFormat = QSettings::registerFormat("json", readJson, writeJson);
    // The user's own file only: QSettings reads its file as it is made,
    // and a named pipe there would hang the program before it starts.
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/CRVN/CRVN Portmoor.json");
    // Any stat failure other than a missing file or directory also counts as not regular, so the
    // file is left alone.
    if (!RegularFile::absentOrRegular(file)) {
        std::fprintf(stderr,
                     "CRVN Portmoor: the preferences file \u201c%s\u201d is not a regular file; it is neither "
                     "read nor written, and preferences last only until the program ends.\n",
                     QFile::encodeName(file).constData());
        return nullptr;
    }
    return new QSettings(file, jsonFormat);
#endif
}

} // namespace

Settings& Settings::shared()
{
    // Made on first use and never deleted.
    static Settings* instance = new Settings();
    return *instance;
}

Settings::Settings() : settings_(makeSettings()) {}

QVariant Settings::value(const QString& key) const
{
    std::lock_guard lock(mutex_);
    // With no QSettings, memory_ stands in for the file.
    return settings_ ? settings_->value(key) : memory_.value(key);
}

bool Settings::contains(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return settings_ ? settings_->contains(key) : memory_.contains(key);
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    {
        std::lock_guard lock(mutex_);
        if (settings_)
            settings_->setValue(key, value);
        else
            memory_.insert(key, value);
    }
    // Emitted after the lock is released, so connected slots run without it held.
    Q_EMIT changed(key);
}

void Settings::remove(const QString& key)
{
    {
        std::lock_guard lock(mutex_);
        if (settings_)
            settings_->remove(key);
        else
            memory_.remove(key);
    }
    Q_EMIT changed(key);
}

void Settings::sync()
{
    std::lock_guard lock(mutex_);
    if (settings_)
        settings_->sync();
}

QString Settings::fileName() const
{
    std::lock_guard lock(mutex_);
    return settings_ ? settings_->fileName() : QString();
}
