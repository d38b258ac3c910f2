/*
 * Resolves remote addresses to host names off the main thread. request checks the shared cache and
 * the pending set under one lock, then a pool task calls lookup, which goes through the
 * replaceable resolver (getnameinfo by default). The task stores the name, or "" for a failure,
 * clears the pending mark and, when a name came back, posts onResolved to the object's thread.
 * cached reads the same cache and preload seeds it.
 */
#include "Capture/ReverseDNS.h"

#include "Platform/Posix.h"
#include "Shared/NetAddress.h"

#include <QCoreApplication>
#include <QThread>

#include <array>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Fills a sockaddr of the address's family, passing that family's struct length, and asks the
// system resolver for the name.
std::optional<QString> systemResolve(const IPAddress& address)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    const auto bytes = address.bytes();
    if (address.isV4()) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        std::memcpy(&in->sin_addr, bytes.data(), 4);
        length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, bytes.data(), 16);
        length = sizeof(sockaddr_in6);
    }
    Posix::setAddressLength(storage, length);
    std::array<char, 1025> host{};
    // NI_NAMEREQD: an address without a name fails instead of coming back as its own text.
    if (getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, host.data(), socklen_t(host.size()), nullptr, 0,
                    NI_NAMEREQD) != 0)
        return std::nullopt;
    return QString::fromUtf8(host.data());
}

} // namespace

ReverseDNS::Resolver ReverseDNS::resolver = systemResolve;

ReverseDNS& ReverseDNS::shared()
{
    // Never destroyed: a resolver call may block for many seconds, and exit must not wait for it.
    static ReverseDNS* instance = [] {
        auto* dns = new ReverseDNS;
        if (auto* app = QCoreApplication::instance())
            dns->moveToThread(app->thread());
        return dns;
    }();
    return *instance;
}

ReverseDNS::ReverseDNS(QObject* parent) : QObject(parent)
{
    pool_.setMaxThreadCount(4);
    pool_.setThreadPriority(QThread::LowPriority);
    pool_.setObjectName(QStringLiteral("pm.rdns"));
}

ReverseDNS::~ReverseDNS()
{
    // Queued tasks that have not started are dropped; only running ones are waited for.
    pool_.clear();
    // Every hand-over to the main thread is posted before this returns, and
    // QObject's destructor then discards the ones not yet delivered.
    pool_.waitForDone();
}

std::optional<QString> ReverseDNS::cached(const QString& address) const
{
    std::lock_guard guard(lock_);
    const QString* name = names_.object(address);
    // An empty stored name marks a failed lookup, so it reads as unknown, like an absent entry.
    if (!name || name->isEmpty())
        return std::nullopt;
    return *name;
}

void ReverseDNS::preload(const QString& address, const QString& name)
{
    std::lock_guard guard(lock_);
    names_.insert(address, new QString(name));
}

void ReverseDNS::request(const QString& address)
{
    const auto ip = IPAddress::parse(address);
    if (!ip || ip->kind() == AddressKind::unspecified || ip->kind() == AddressKind::multicast)
        return;
    {
        std::lock_guard guard(lock_);
        // Found and failed names both stay in names_, so an address is asked again only after the
        // cache evicts it.
        if (names_.contains(address) || pending_.contains(address))
            return;
        pending_.insert(address);
    }
    pool_.start([this, address] {
        const QString name = lookup(address).value_or(QString());
        {
            std::lock_guard guard(lock_);
            // Storing the result and clearing pending happen under one lock, so request never sees
            // the address in neither set and starts a second lookup.
            names_.insert(address, new QString(name));
            pending_.remove(address);
        }
        if (name.isEmpty())
            return;
        // Queued to this object's thread, where onResolved_ is read and called.
        QMetaObject::invokeMethod(
            this,
            [this, address, name] {
                if (onResolved_)
                    onResolved_(address, name);
            },
            Qt::QueuedConnection);
    });
}

std::optional<QString> ReverseDNS::lookup(const QString& address)
{
    const auto ip = IPAddress::parse(address);
    if (!ip || !resolver)
        return std::nullopt;
    const auto answer = resolver(*ip);
    // An answer that parses as an address is the resolver echoing the address back, so it counts
    // as no name.
    if (!answer || answer->isEmpty() || IPAddress::parse(*answer))
        return std::nullopt;
    QString name = answer->toLower();
    qsizetype from = 0, to = name.size();
    // Example: "Host.Example.COM." becomes "host.example.com"; an answer of only dots ends as "".
    while (from < to && name[from] == u'.')
        ++from;
    while (to > from && name[to - 1] == u'.')
        --to;
    return name.sliced(from, to - from);
}

bool ReverseDNS::waitForLookups(int msecs)
{
    return pool_.waitForDone(msecs);
}
