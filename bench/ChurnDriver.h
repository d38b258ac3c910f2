#pragma once

// A machine that keeps reaching new destinations: 200 a second from 20 apps
// (a crawler, a busy browser's short connections), looked at every 3 s on a
// fixed clock that each look moves on. Every flow of a look is new, lives
// for that look only and has moved some bytes, so the history of the last
// hour grows by 600 rows a look and never stops.
//
// The driver owns a fresh store in a temporary folder (also the shared
// store) and a monitor; the apps are known and learned, so no alert is
// raised. It puts the clock and the shared store back when it goes.
#include "Monitor/NetMonitor.h"
#include "Shared/WallClock.h"
#include "Store/VellStore.h"

#include <QTemporaryDir>

#include <sys/resource.h>

#include <functional>
#include <memory>

class ChurnDriver {
public:
    static constexpr double start = 1719914400;
    static constexpr int apps = 20;
    static constexpr int newPerSecond = 200;
    static constexpr double lookSeconds = 3;

    ChurnDriver()
    {
        WallClock::setFixed(start);
        store_ = std::make_shared<VellStore>(dir_.filePath(QStringLiteral("Portmoor.sqlite")));
        store_->db().transaction([&] {
            for (int a = 0; a < apps; ++a) {
                const AppIdentity app{appKey(a), QStringLiteral("Churner %1").arg(a),
                                      QStringLiteral("/opt/churner%1").arg(a), appKey(a), false};
                store_->insertApp(app, AppStatus::learned, start - 86400);
                identities_.insert(NetMonitor::processKey(pid(a), processName(a)), app);
            }
            store_->setMeta(QStringLiteral("baseline"), QStringLiteral("1"));
        });
        VellStore::setShared(store_);
        monitor_ = std::make_unique<NetMonitor>();
        monitor_->engine().notificationsOn = [] { return false; };
        monitor_->identify = [this](qint32 p, const QString& name, const QString&) {
            return identities_.value(NetMonitor::processKey(p, name));
        };
    }

    ~ChurnDriver()
    {
        monitor_.reset();
        VellStore::setShared(nullptr);
        WallClock::setFixed(std::nullopt);
    }

    ChurnDriver(const ChurnDriver&) = delete;
    ChurnDriver& operator=(const ChurnDriver&) = delete;

    VellStore& store() { return *store_; }
    NetMonitor& monitor() { return *monitor_; }
    // The looks of `minutes` simulated minutes.
    static int looksIn(double minutes) { return int(minutes * 60 / lookSeconds); }
    int looksTaken() const { return looks_; }

    // The next look: the clock moves on by one interval, and every flow in it
    // goes to a destination not seen before.
    NetSnapshot nextLook()
    {
        WallClock::advance(lookSeconds);
        NetSnapshot s(WallClock::now());
        s.source = QStringLiteral("nettop");
        const int flows = int(newPerSecond * lookSeconds);
        s.flows.reserve(flows);
        for (int f = 0; f < flows; ++f) {
            const int a = f % apps;
            const qint64 n = destinations_++;
            // In no order, as a real machine's destinations come: history's
            // indexes take them all over, not only at their ends (an odd
            // factor never gives one address twice in 16 million).
            const quint32 spread = quint32(n) * 2654435761u;
            FlowSample flow;
            flow.proto = NetProto::tcp;
            flow.family = 4;
            flow.local = {QStringLiteral("192.168.1.20"), 30000 + (n % 30000)};
            flow.remote = {
                QStringLiteral("23.%1.%2.%3").arg(spread >> 16 & 255).arg(spread >> 8 & 255).arg(spread & 255), 443};
            flow.iface = QStringLiteral("en0");
            flow.state = QStringLiteral("Established");
            // Sizes differ per app and per flow, so the busiest order is not
            // a tie.
            flow.bytesIn = 1000 + 37 * a + n % 500;
            flow.bytesOut = 200 + 11 * a + n % 97;
            flow.pid = pid(a);
            flow.process = processName(a);
            s.flows.append(flow);
        }
        return s;
    }

    // Takes the next look through the monitor, then `settle` (the event-loop
    // turns that follow a look: refreshes, paints), and answers the CPU
    // seconds the whole process spent on both, all threads counted.
    double look(const std::function<void()>& settle = {})
    {
        NetSnapshot snapshot = nextLook();
        const double before = processCPUSeconds();
        monitor_->ingest(snapshot, identities_, *store_);
        if (settle)
            settle();
        ++looks_;
        return processCPUSeconds() - before;
    }

    static double processCPUSeconds()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }

private:
    static QString appKey(int a) { return QStringLiteral("org.example.churner%1").arg(a); }
    static QString processName(int a) { return QStringLiteral("churner%1").arg(a); }
    static qint32 pid(int a) { return 5000 + a; }

    QTemporaryDir dir_;
    std::shared_ptr<VellStore> store_;
    std::unique_ptr<NetMonitor> monitor_;
    NetMonitor::Identities identities_;
    qint64 destinations_ = 0;
    int looks_ = 0;
};
