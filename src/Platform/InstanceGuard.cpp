#include "Platform/InstanceGuard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Whether the peer on a local socket runs as this user.
bool sameUser(qintptr fd)
{
#ifdef SO_PEERCRED
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return getpeereid(int(fd), &uid, &gid) == 0 && uid == getuid();
#endif
}

} // namespace

QString InstanceGuard::userFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    // Qt gives none when the runtime folder is unusable (another owner):
    // the user's own cache folder is still private.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QDir().mkpath(cache);
    return cache;
}

InstanceGuard::InstanceGuard(const QString& folder, const QString& name, QObject* parent)
    : QObject(parent), socketPath_(QDir(folder).filePath(name + QStringLiteral(".socket"))),
      lock_(QDir(folder).filePath(name + QStringLiteral(".lock")))
{
    // Only a lock whose process has gone is stale, however old it is.
    lock_.setStaleLockTime(0);
}

InstanceGuard::~InstanceGuard() = default;

bool InstanceGuard::claim()
{
    if (first_)
        return *first_;
    first_ = lock_.tryLock(0);
    if (!*first_) {
        sendActivate(socketPath_);
        return false;
    }
    // The lock is ours, so a socket file left there belongs to a copy that died.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceGuard::accept);
    server_->listen(socketPath_);
    timeout_ = new QTimer(this);
    timeout_->setSingleShot(true);
    connect(timeout_, &QTimer::timeout, this, &InstanceGuard::drop);
    return true;
}

void InstanceGuard::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (reading_ || !sameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        reading_ = socket;
        heard_.clear();
        timeout_->start(readTimeoutMs);
        // Reads no more than one byte past the word: enough to know it is too long.
        const auto take = [this, socket] {
            if (socket != reading_)
                return false;
            heard_ += socket->read(word.size() + 1 - heard_.size());
            if (heard_.size() <= word.size())
                return true;
            drop();
            return false;
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        // The word counts once the peer has said all it had to say.
        connect(socket, &QLocalSocket::disconnected, this, [this, take] {
            if (!take())
                return;
            const bool activate = heard_ == word;
            reading_ = nullptr;
            heard_.clear();
            timeout_->stop();
            if (activate)
                Q_EMIT activationRequested();
        });
        if (socket->bytesAvailable())
            Q_EMIT socket->readyRead();
    }
}

void InstanceGuard::drop()
{
    timeout_->stop();
    heard_.clear();
    if (QLocalSocket* socket = reading_) {
        reading_ = nullptr;
        socket->abort();
    }
}

bool InstanceGuard::sendActivate(const QString& socketPath, int waitMs)
{
    // The first copy may hold the lock a moment before it listens.
    const QDeadlineTimer deadline(waitMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            socket.write(word);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(1000);
            return sent;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}
