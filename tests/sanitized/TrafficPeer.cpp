// Traffic for tools/test-sanitized's minute of monitoring: listens on every
// address, then every few seconds opens one more connection to the next of
// the addresses given and, once a second, sends a few kilobytes each way on
// every connection. Ends after the seconds given.
//
//   pm_traffic_peer <seconds> <address>...
#include <QCoreApplication>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool ok = false;
    const int seconds = arguments.value(1).toInt(&ok);
    QList<QHostAddress> addresses;
    for (const QString& text : arguments.mid(2))
        addresses.append(QHostAddress(text));
    if (!ok || seconds <= 0 || addresses.isEmpty() || addresses.contains(QHostAddress())) {
        std::fprintf(stderr, "usage: pm_traffic_peer <seconds> <address>...\n");
        return 2;
    }

    QTcpServer server;
    if (!server.listen(QHostAddress::AnyIPv4)) {
        std::fprintf(stderr, "traffic peer: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QList<QTcpSocket*> accepted, clients;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* peer = server.nextPendingConnection()) {
            accepted.append(peer);
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] { peer->readAll(); });
        }
    });

    constexpr int newConnectionEvery = 5;
    int tick = 0;
    const auto step = [&] {
        if (tick % newConnectionEvery == 0) {
            auto* client = new QTcpSocket(&app);
            QObject::connect(client, &QTcpSocket::readyRead, client, [client] { client->readAll(); });
            client->connectToHost(addresses.at((tick / newConnectionEvery) % addresses.size()), server.serverPort());
            clients.append(client);
        }
        for (QTcpSocket* client : std::as_const(clients))
            if (client->state() == QAbstractSocket::ConnectedState)
                client->write(QByteArray(4096, 'u'));
        for (QTcpSocket* peer : std::as_const(accepted))
            peer->write(QByteArray(2048, 'd'));
        if (++tick > seconds) {
            std::printf("traffic peer: %lld connections\n", qlonglong(accepted.size()));
            app.quit();
        }
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &app, step);
    timer.start(1000);
    step();
    return app.exec();
}
