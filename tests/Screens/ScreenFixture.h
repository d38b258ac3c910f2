#pragma once

#include "App/AppModel.h"
#include "Base/VellRuntime.h"
#include "Kit/Kit.h"
#include "Kit/Refresh.h"
#include "Look/VellRender.h"
#include "Look/VellThemes.h"
#include "Store/FilePanels.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

// A screen over a fresh store file that is also the shared store (the
// model's actions use that one), with the product's look installed.
class ScreenTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<VellStore> store = std::make_shared<VellStore>(dir.filePath("Portmoor.sqlite"));
    AppModel model;

    static constexpr double noon = TestSupport::noon;
    static constexpr double midnight = TestSupport::midnight;

    static void SetUpTestSuite()
    {
        CRVNThemes::setDefaultID(VellThemes::titaniumID);
        CRVNKit::install(std::nullopt, {}, VellThemes::extras());
    }

    void SetUp() override { VellStore::setShared(store); }

    void TearDown() override
    {
        RefreshScheduler::flushAll();
        VellStore::setShared(nullptr);
        FilePanels::panels = {};
        VellRender::setSnapshotMode(false);
        VellRuntime::setTesting(false);
    }

    qint64 addAlert(AlertKind kind, AlertStatus status, const QString& appName, const QString& title,
                    const QString& detail, const QString& remote, double time)
    {
        VellAlert a;
        a.time = time;
        a.kind = kind;
        a.appKey = QStringLiteral("com.example.") + appName.toLower().remove(u' ');
        a.appName = appName;
        a.title = title;
        a.detail = detail;
        a.remote = remote;
        a.status = status;
        return store->addAlert(a);
    }

    // One alert of every kind while open, and closed ones of every closed
    // status, oldest first: the open new-app alert is the newest.
    void alertFixture();

    // Seven days of history up to noon: five apps, rows with and without host
    // names, traffic in 3-hour buckets with empty ones between.
    void historyFixture();
    // `count` rows of one app to different addresses, seen a second apart
    // before noon.
    void manyRows(int count, const QString& appName = QStringLiteral("Fetcher"));

    // Draws the widget as a picture into the build tree's picture folder.
    static QImage savePicture(QWidget* widget, int width, const QString& name);
};
