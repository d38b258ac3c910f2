#pragma once

#include "App/AppModel.h"
#include "App/Reveal.h"
#include "Base/Opener.h"
#include "Base/VellPrefs.h"
#include "Base/VellRuntime.h"
#include "Capture/NetPrinters.h"
#include "Security/FirewallAdmin.h"
#include "Store/FilePanels.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// A fresh model over a fresh store file in a private folder, with every hook
// that could reach the machine replaced and put back afterwards.
class ModelTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<VellStore> store = std::make_shared<VellStore>(dir.filePath("Portmoor.sqlite"));
    AppModel model;

    static constexpr double noon = TestSupport::noon;

    void SetUp() override
    {
        VellStore::setShared(store);
        AppModel::securityReader = [] { return AppModel::SecurityReading(); };
        AppModel::ownerFetch = [](const QString&, OwnerLookup::Completion) { ADD_FAILURE() << "unexpected lookup"; };
        AppModel::reveal = [](const QStringList&) {};
        AppModel::confirm = nullptr;
        FirewallAdmin::executor = [](const QString&) -> FirewallAdmin::Result {
            ADD_FAILURE() << "unexpected firewall script";
            return VellError::refused("no");
        };
        Opener::open = [](const QUrl&) { return false; };
    }

    void TearDown() override
    {
        // A check still under way must hand back before the hooks go.
        waitForCheck();
        VellStore::setShared(nullptr);
        AppModel::securityReader = [] { return AppModel::readSecurity(); };
        AppModel::ownerFetch = OwnerLookup::fetch;
        AppModel::reveal = Reveal::inFileManager;
        AppModel::confirm = nullptr;
        FirewallAdmin::executor = FirewallAdmin::runAsAdministrator;
        Opener::open = Opener::openWithDesktop;
        FilePanels::panels = {};
        VellRuntime::setTesting(false);
        VellPrefs::setHistoryDays(90);
    }

    // Runs the event loop until no Security Check is under way.
    void waitForCheck()
    {
        // Generous: the check runs on another thread, which a loaded machine may hold back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.checkingSecurity(); }, 60000));
    }

    // Runs the main queue once.
    static void turn() { QCoreApplication::processEvents(); }

    QByteArray message() const { return model.message() ? model.message()->toUtf8() : QByteArray("<none>"); }
};
