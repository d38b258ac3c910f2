// Leaks on purpose where LeakSanitizer must still see it: 777 bytes in a
// network reply's finished handler and 778 bytes in a D-Bus reply's handler
// (when a session bus is reachable). tools/test-sanitized runs it with the
// project's suppressions and fails unless each leak is reported: a
// suppression that names a library the handler runs under would hide it,
// since LeakSanitizer drops a leak when any frame of its stack matches.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Allocates and forgets; the empty asm keeps the compiler from dropping it.
void leak(std::size_t bytes)
{
    void* block = std::malloc(bytes);
    std::memset(block, 0x5a, bytes);
    asm volatile("" : : "r"(block) : "memory");
}

// Asks the session bus for its id and leaks in the answer's handler, then quits.
void leakUnderBusReply(QCoreApplication& app)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::puts("no session bus: no D-Bus leak");
        app.quit();
        return;
    }
    const auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                     QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &app);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &app, [&app, watcher] {
        leak(778);
        std::puts(watcher->isError() ? "D-Bus answer: error" : "D-Bus answer: id");
        watcher->deleteLater();
        app.quit();
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    // A server that gives every request the same short answer.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "leak probe: cannot listen on loopback\n");
        return 2;
    }
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* peer = server.nextPendingConnection()) {
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                if (!peer->readAll().contains("\r\n\r\n"))
                    return;
                peer->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                peer->disconnectFromHost();
            });
            QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        }
    });

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()))));
    QObject::connect(reply, &QNetworkReply::finished, &app, [&app, reply] {
        leak(777);
        std::printf("network answer: %s\n", reply->readAll().constData());
        reply->deleteLater();
        leakUnderBusReply(app);
    });
    return app.exec();
}
