// A stand-in for the desktop's notification service, for tools/test-sanitized's
// minute of monitoring: it takes the name org.freedesktop.Notifications on
// the session bus, answers like a service that shows buttons, and prints
// "READY" once it listens and one "NOTIFY|<summary>" line per notification,
// so the run can count what the program posted.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

class NotificationStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

    uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString&,
                const QStringList&, const QVariantMap&, int)
    {
        std::printf("NOTIFY|%s\n", summary.toUtf8().constData());
        std::fflush(stdout);
        return replaces ? replaces : ++last_;
    }

    void CloseNotification(uint) {}

    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("Portmoor tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("notification stand-in");
    }

private:
    uint last_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    NotificationStandIn service;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notification stand-in: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::puts("READY");
    std::fflush(stdout);
    return app.exec();
}

#include "NotificationStandIn.moc"
