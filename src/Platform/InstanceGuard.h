#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

// One copy of the program per user. The first copy holds a lock file and
// listens on a local socket in a folder only the user can reach; a later
// copy finds the lock taken, sends the one word "activate" and leaves. The
// listener takes nothing else: a peer of another user, another word, a
// longer message or a connection while one is being read is dropped
// unheard, so the socket can do nothing but bring the window forward.
class InstanceGuard final : public QObject {
    Q_OBJECT
public:
    static inline const QByteArray word = QByteArrayLiteral("activate");
    // How long a connection may take to say its word.
    static constexpr int readTimeoutMs = 2000;

    // The user's runtime folder ($XDG_RUNTIME_DIR, else a private folder Qt
    // makes), or the user's cache folder when Qt finds the runtime folder unusable.
    static QString userFolder();

    explicit InstanceGuard(const QString& folder = userFolder(), const QString& name = QStringLiteral("crvn-portmoor"),
                           QObject* parent = nullptr);
    ~InstanceGuard() override;

    // True when this is the first copy: it holds the lock and listens from
    // now on. False when another copy runs: it has been asked to come
    // forward (as far as it could be reached). The answer is kept: later
    // calls repeat it.
    bool claim();

    QString socketPath() const { return socketPath_; }

    // Sends the word to the copy listening at `socketPath`; false when none answered.
    static bool sendActivate(const QString& socketPath, int waitMs = 3000);

Q_SIGNALS:
    // A later copy asked this one to show its window.
    void activationRequested();

private:
    void accept();
    void drop();

    QString socketPath_;
    QLockFile lock_;
    std::optional<bool> first_;
    QLocalServer* server_ = nullptr;
    QPointer<QLocalSocket> reading_;
    QByteArray heard_;
    QTimer* timeout_ = nullptr;
};
