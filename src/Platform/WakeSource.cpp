#include "Platform/WakeSource.h"

LogindWakeSource::LogindWakeSource(const QDBusConnection& bus, QObject* parent) : WakeSource(parent)
{
    if (!bus.isConnected())
        return;
    // A connection object is a handle; a copy keeps the subscription.
    QDBusConnection connection(bus);
    listening_ = connection.connect(service, path, interface, QStringLiteral("PrepareForSleep"), this,
                                    SLOT(prepareForSleep(bool)));
}

void LogindWakeSource::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        Q_EMIT woke();
}
