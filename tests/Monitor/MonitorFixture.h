#pragma once

#include "Monitor/NetMonitor.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Bytes in and out, summed.
struct Totals {
    qint64 in = 0;
    qint64 out = 0;
    friend bool operator==(const Totals&, const Totals&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Totals& t)
    {
        return os << "{in " << t.in << ", out " << t.out << '}';
    }
};

// A monitor on a fresh store file that is also the shared store, with its
// alerts recorded instead of shown.
class MonitorTest : public ::testing::Test {
protected:
    static constexpr double noon = TestSupport::noon;

    QTemporaryDir dir;
    std::shared_ptr<VellStore> store = std::make_shared<VellStore>(dir.filePath("Portmoor.sqlite"));
    QList<VellAlert> notified; // handed to the notifier
    QList<VellAlert> shown;    // handed to onAlert
    bool notificationsOn = true;
    std::unique_ptr<NetMonitor> monitor;

    void SetUp() override
    {
        VellStore::setShared(store);
        monitor = makeMonitor();
    }
    void TearDown() override
    {
        monitor.reset();
        VellStore::setShared(nullptr);
    }

    std::unique_ptr<NetMonitor> makeMonitor()
    {
        auto m = std::make_unique<NetMonitor>();
        m->identify = [](qint32, const QString& name, const QString&) { return app(name); };
        m->engine().notifier = [this](const VellAlert& a) { notified.append(a); };
        m->engine().onAlert = [this](const VellAlert& a) { shown.append(a); };
        m->engine().notificationsOn = [this] { return notificationsOn; };
        return m;
    }

    // The app a process of this name belongs to.
    static AppIdentity app(const QString& name)
    {
        return {"com.example." + name, name, "/Applications/" + name + ".app", "com.example." + name, false};
    }

    static FlowSample flow(const QString& process, const QString& remote, std::optional<qint64> port, qint64 in = 0,
                           qint64 out = 0, NetProto proto = NetProto::tcp)
    {
        FlowSample f;
        f.proto = proto;
        f.family = remote.contains(u':') ? 6 : 4;
        f.local = {QStringLiteral("192.168.1.20"), 50000 + qHash(process) % 10000};
        f.remote = {remote, port};
        f.iface = QStringLiteral("en0");
        f.state = proto == NetProto::tcp ? QStringLiteral("Established") : QString();
        f.bytesIn = in;
        f.bytesOut = out;
        f.pid = qint32(100 + qHash(process) % 30000);
        f.process = process;
        return f;
    }

    static FlowSample listener(const QString& process, const QString& address, qint64 port,
                               NetProto proto = NetProto::tcp)
    {
        FlowSample f = flow(process, QStringLiteral("*"), std::nullopt, 0, 0, proto);
        f.local = {address, port};
        f.state = QStringLiteral("Listen");
        return f;
    }

    static NetSnapshot look(double time, const QList<FlowSample>& flows, const QStringList& problems = {},
                            const QString& source = QStringLiteral("nettop"))
    {
        NetSnapshot s(time);
        s.flows = flows;
        s.problems = problems;
        s.source = source;
        // The file lister and an empty look carry no byte counts.
        s.countsBytes = source != u"lsof" && source != u"none";
        return s;
    }

    // Takes one look through the monitor's own polling path.
    IngestReport poll(const NetSnapshot& snapshot, NetMonitor* m = nullptr)
    {
        m = m ? m : monitor.get();
        m->snapshotProvider = [snapshot] { return snapshot; };
        std::optional<IngestReport> report;
        m->poll([&](const IngestReport& r) { report = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return report.has_value(); }, 10000));
        return report.value_or(IngestReport());
    }

    // Takes the first-run baseline with no apps online.
    void takeBaseline() { poll(look(noon - 600, {})); }

    qint64 count(const QString& sql) { return store->db().scalarInt(sql); }

    // The traffic of the hour either side of noon.
    Totals trafficTotals()
    {
        Totals t;
        for (const TrafficPoint& p : store->traffic(noon - 3600, noon + 3600)) {
            t.in += p.bytesIn;
            t.out += p.bytesOut;
        }
        return t;
    }
    // The history rows `keep` picks, or all of them.
    Totals historyTotals(const std::function<bool(const ConnRecord&)>& keep = {})
    {
        Totals t;
        for (const ConnRecord& r : store->connections({}, {}, {}, {}, 1000)) {
            if (!keep || keep(r)) {
                t.in += r.bytesIn;
                t.out += r.bytesOut;
            }
        }
        return t;
    }
    // An app's totals; both -1 for an app the store does not know.
    Totals appTotals(const QString& name)
    {
        const auto record = store->app(app(name).key);
        return record ? Totals{record->bytesIn, record->bytesOut} : Totals{-1, -1};
    }
    QList<VellAlert> storedAlerts(AlertKind kind)
    {
        QList<VellAlert> out;
        for (const auto& a : store->alerts(1000))
            if (a.kind == kind)
                out.prepend(a);
        return out;
    }
};
