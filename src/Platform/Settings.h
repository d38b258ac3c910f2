#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <mutex>

// The per-user key-value store behind every preference ("pm.*" and "crvn.*").
// On Linux it is a JSON file through QSettings (an INI file would turn a
// stored false into the text "false"); on macOS the native defaults domain.
// Values keep their JSON types: Booleans, numbers (as doubles or integers)
// and texts.
class Settings : public QObject {
    Q_OBJECT
public:
    static Settings& shared();

    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Writes pending changes to disk, so a child process sees them.
    void sync();
    // The file behind the store (empty on platforms without one, and when
    // the file there is no regular file and so was never read).
    QString fileName() const;

Q_SIGNALS:
    // Emitted after every write made in this process.
    void changed(const QString& key);

private:
    Settings();
    mutable std::mutex mutex_;
    class QSettings* settings_; // none when its file is no regular file
    QVariantMap memory_;        // the preferences then, for this run only
};
