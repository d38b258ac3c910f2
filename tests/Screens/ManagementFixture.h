#pragma once

#include "App/AppModel.h"
#include "App/Reveal.h"
#include "Base/Opener.h"
#include "Base/VellRuntime.h"
#include "Kit/Kit.h"
#include "Kit/Refresh.h"
#include "Look/VellRender.h"
#include "Look/VellThemes.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"
#include "Security/FirewallAdmin.h"
#include "Store/FilePanels.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// The Security Check, firewall and settings screens over their own model,
// monitor and store (also the shared store, which the model's actions use),
// with every hook that could reach the machine replaced and put back after.
class ManagementTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<VellStore> store = std::make_shared<VellStore>(dir.filePath("Portmoor.sqlite"));
    AppModel model;
    NetMonitor monitor;
    // Security Checks the model ran.
    std::shared_ptr<std::atomic<int>> checks = std::make_shared<std::atomic<int>>(0);

    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Makes the next checks hand back these items and apps.
    void readOnCheck(const QList<SecurityItem>& items, const QList<FirewallAppEntry>& apps = {});
    // Runs one Security Check with these results and waits for it.
    void check(const QList<SecurityItem>& items, const QList<FirewallAppEntry>& apps = {});
    // Runs the event loop until no check is under way.
    void waitForCheck();
    // The settings keys the screen binds, all removed.
    static void clearSettings();

    QByteArray message() const { return model.message() ? model.message()->toUtf8() : QByteArray("<none>"); }

    // Draws the widget into the build tree's pictures and answers the image.
    static QImage savePicture(QWidget* widget, int width, const QString& name);
};

// The Mac as the picture mode's sample shows it: firewall and stealth on,
// block-all off, FileVault off, screen sharing on, macOS updates not
// installed automatically (scores 5 of 8).
SecurityInputs mixedInputs();
// The same Mac with FileVault on, nothing shared and every update
// installed automatically (8 of 8).
SecurityInputs goodInputs();
// The picture mode's firewall list: two apps allowed, two blocked.
QList<FirewallAppEntry> sampleApps();
