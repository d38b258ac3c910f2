#pragma once

#include "App/AppModel.h"
#include "Kit/Kit.h"
#include "Kit/Refresh.h"
#include "Kit/Theme.h"
#include "Look/VellThemes.h"
#include "Monitor/NetMonitor.h"
#include "Screens/MainWindow.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// A window's content on a fresh store that is also the shared store, with a
// model and a monitor of its own; alerts and looks are fed in by hand.
class WindowTest : public ::testing::Test {
protected:
    static constexpr double noon = TestSupport::noon;

    QTemporaryDir dir;
    std::shared_ptr<VellStore> store = std::make_shared<VellStore>(dir.filePath("Portmoor.sqlite"));
    AppModel model;
    NetMonitor monitor;

    void SetUp() override
    {
        VellStore::setShared(store);
        CRVNThemes::setDefaultID(VellThemes::titaniumID);
        CRVNKit::install(std::nullopt, {}, VellThemes::extras());
        monitor.identify = [](qint32, const QString& name, const QString&) { return app(name); };
    }

    void TearDown() override { VellStore::setShared(nullptr); }

    std::unique_ptr<MainWindow> makeWindow()
    {
        auto window = std::make_unique<MainWindow>(model, monitor, store.get());
        window->resize(1400, 860);
        window->show();
        RefreshScheduler::flushAll();
        return window;
    }

    static AppIdentity app(const QString& name)
    {
        return {"com.example." + name, name, "/Applications/" + name + ".app", "com.example." + name, false};
    }

    // One look of the given flows (process, remote, bytes in, bytes out) at
    // `time`, into the window's monitor or another one (the shared monitor the
    // screens watch).
    void look(double time, const QList<std::tuple<QString, QString, qint64, qint64>>& flows,
              const QStringList& problems = {}, NetMonitor* into = nullptr)
    {
        NetSnapshot snapshot(time);
        snapshot.source = QStringLiteral("nettop"); // a source that reports byte counts
        snapshot.problems = problems;
        NetMonitor::Identities identities;
        for (const auto& [process, remote, in, out] : flows) {
            FlowSample f;
            f.proto = NetProto::tcp;
            f.family = 4;
            f.local = {QStringLiteral("192.168.1.20"), 50000};
            f.remote = {remote, 443};
            f.state = QStringLiteral("Established");
            f.bytesIn = in;
            f.bytesOut = out;
            f.pid = qint32(100 + qHash(process) % 30000);
            f.process = process;
            snapshot.flows.append(f);
            identities.insert(NetMonitor::processKey(f.pid, process), app(process));
        }
        (into ? *into : monitor).ingest(snapshot, identities, *store);
    }

    VellAlert addAlert(AlertKind kind, const QString& appName, const QString& title, const QString& remote = {},
                       const QString& detail = {})
    {
        VellAlert alert;
        alert.time = noon;
        alert.kind = kind;
        alert.appKey = "com.example." + appName;
        alert.appName = appName;
        alert.title = title;
        alert.detail = detail;
        alert.remote = remote;
        alert.id = store->addAlert(alert);
        store->changed();
        return alert;
    }
};
