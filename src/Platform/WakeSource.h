#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the machine has woken from sleep.
class WakeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void woke();
};

// The login manager's PrepareForSleep(false) on the system bus. Only the
// login manager itself is heard: the bus routes the signal from the owner of
// its name alone, and Qt checks the sender again. Without a system bus the
// source stays silent.
class LogindWakeSource final : public WakeSource {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.login1");
    static inline const QString path = QStringLiteral("/org/freedesktop/login1");
    static inline const QString interface = QStringLiteral("org.freedesktop.login1.Manager");

    explicit LogindWakeSource(const QDBusConnection& bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    // Whether the signal is being listened for.
    bool listening() const { return listening_; }

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    bool listening_ = false;
};
