#pragma once

#include "WindowFixture.h"

#include "Base/SnapshotMode.h"
#include "Screens/RuleEditor.h"
#include "Screens/RulesView.h"
#include "Store/FilePanels.h"

// The rules screens on a fresh shared store: rules and apps put in through
// the store, the model's dialogs answered by the test.
class RulesTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Nothing may reach a real dialog: an unexpected question fails the test.
        AppModel::confirm = [](const AppModel::Confirmation& q) {
            ADD_FAILURE() << "unexpected question: " << q.message.toStdString();
            return false;
        };
        FilePanels::panels = {};
        FilePanels::panels.save = [](const QString&, const QList<FilePanels::FileType>&) { return std::nullopt; };
        FilePanels::panels.folder = [](const QString&) { return std::nullopt; };
        FilePanels::panels.open = [](const QList<FilePanels::FileType>&, const QString&) { return std::nullopt; };
        FilePanels::panels.chooseApp = [] { return std::optional<QString>(); };
    }

    void TearDown() override
    {
        AppModel::confirm = nullptr;
        FilePanels::panels = {};
        VellRender::setSnapshotMode(false);
        WindowTest::TearDown();
    }

    static Rule rule(RuleAction action, const QString& host, const QString& appKey = QStringLiteral("*"),
                     const QString& appName = QStringLiteral("Any app"))
    {
        Rule r;
        r.action = action;
        r.host = host;
        r.appKey = appKey;
        r.appName = appName;
        return r;
    }

    Rule saved(Rule r)
    {
        store->save(r);
        return r;
    }

    // An enabled block rule with a note, a switched-off block rule, a rule
    // for anywhere, an app's allow rule with a port and a UDP range rule.
    QList<Rule> fiveRules()
    {
        Rule block = rule(RuleAction::block, "tracker.example.net");
        block.note = QStringLiteral("Seen in the ad library of several apps");
        Rule off = rule(RuleAction::block, "*.ads.example.com", "com.example.Game", "Game");
        off.enabled = false;
        Rule anywhere = rule(RuleAction::alert, "*", "com.example.Helper", "Helper");
        Rule allow = rule(RuleAction::allow, "imap.example.com", "com.example.Mail", "Mail");
        allow.port = 993;
        allow.proto = QStringLiteral("tcp");
        Rule range = rule(RuleAction::alert, "203.0.113.0/24");
        range.proto = QStringLiteral("udp");
        range.note = QStringLiteral("Test network");
        return {saved(block), saved(off), saved(anywhere), saved(allow), saved(range)};
    }

    // Apps seen one second apart, the last one most recently.
    void addApps(const QStringList& names)
    {
        double at = noon;
        for (const QString& name : names)
            store->insertApp(app(name), AppStatus::learned, at++);
    }
};
