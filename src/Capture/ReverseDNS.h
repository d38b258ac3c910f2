#pragma once

#include <QCache>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <mutex>
#include <optional>

class IPAddress;

// Host names for remote addresses, found in the background so that a look
// never waits for DNS. Every address is looked up at most once per process;
// a failure is remembered as well as a name.
class ReverseDNS : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QString& address, const QString& name)>;
    // The system resolver's raw answer for an address, none when it knows no
    // name. Replaceable (tests must never resolve a real address); set it
    // before any lookup starts.
    using Resolver = std::function<std::optional<QString>(const IPAddress&)>;
    static Resolver resolver;

    static ReverseDNS& shared();

    explicit ReverseDNS(QObject* parent = nullptr);
    // Drops the lookups not yet started and waits for those running.
    ~ReverseDNS() override;

    // The known name; none while unknown, pending or failed.
    std::optional<QString> cached(const QString& address) const;
    // A name remembered from an earlier run.
    void preload(const QString& address, const QString& name);
    // Starts a background lookup unless the address is no address, is
    // unspecified or multicast, or was already asked for. Returns at once.
    void request(const QString& address);
    // Blocking: the name in lower case without dots at either end; none when
    // the text is no address, the resolver has no name or answers an address.
    static std::optional<QString> lookup(const QString& address);

    // Called on the main thread after a lookup that found a name.
    const Callback& onResolved() const { return onResolved_; }
    void setOnResolved(Callback callback) { onResolved_ = std::move(callback); }

    // Waits until every queued lookup has finished (false on time-out).
    bool waitForLookups(int msecs = -1);

    // The names kept, answered or failed: the addresses asked for least
    // recently go first beyond this many, or a machine that reaches ever new
    // destinations would keep every one for the whole session. Twice the
    // flows one look takes in, so the flows on show keep theirs; a name
    // dropped here is still in the store's hosts table, and a flow keeps the
    // name it was given.
    static constexpr qsizetype maxNames = 20000;

private:
    mutable std::mutex lock_;
    // "" for a failed lookup; at most maxNames, see there.
    mutable QCache<QString, QString> names_{maxNames};
    QSet<QString> pending_;
    QThreadPool pool_; // at most four resolver calls at once
    Callback onResolved_;
};
