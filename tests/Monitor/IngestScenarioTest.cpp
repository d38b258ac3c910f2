// Scripted looks fed through the monitor's snapshot provider into a real
// store file.
#include "MonitorFixture.h"

#include "Capture/ReverseDNS.h"
#include "Platform/ProcessPath.h"
#include "Shared/VellError.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives the monitor through scripted looks: each test builds a look of flow samples at a chosen
// time, polls it into a monitor backed by the store, and checks the returned report, the alerts
// collected in the shown and notified lists, the live and listening rows, and the rows left in the
// database. Most tests take a baseline first so that the learning look stays out of the way; the
// tests that skip it exercise that learning. Replacing the monitor or resetting its session
// mid-test separates state kept per session from state that survives in the store. SQL triggers
// that abort a write make saves fail on purpose, to check rollback and what the next saved look
// catches up on. The three helpers keep rule setup and assertions short.
class IngestScenario : public MonitorTest {
protected:
    // Builds a rule for one app key and host, with an optional port, saves it and returns it so a
    // test can compare its summary with alert text. The key "*" means any app and gets the display
    // name "Any app"; every other key doubles as its own display name.
    Rule saveRule(const QString& appKey, const QString& host, RuleAction action, std::optional<qint64> port = {})
    {
        Rule r;
        r.appKey = appKey;
        r.appName = appKey == "*" ? QStringLiteral("Any app") : appKey;
        r.host = host;
        r.port = port;
        r.action = action;
        store->save(r);
        return r;
    }
    // Reduces alerts to their kinds, keeping their order, so a test can check which alerts a look
    // raised and in what sequence without comparing every text.
    QList<AlertKind> kinds(const QList<VellAlert>& alerts)
    {
        QList<AlertKind> out;
        for (const auto& a : alerts)
            out.append(a.kind);
        return out;
    }
    // Looks up the stored record of the fixture app with this name; nullopt means the store has no
    // row for it, which tests use to show an app was never saved or was rolled back.
    std::optional<AppStatus> status(const QString& name)
    {
        const auto record = store->app(app(name).key);
        return record ? std::optional(record->status) : std::nullopt;
    }
};

// With no baseline in the store, the first look only learns: a matching alert rule, a block rule
// and a suspicious app all stay silent.
TEST_F(IngestScenario, TheFirstLookOnANewDatabaseLearnsQuietly)
{
    // Neither rules nor a suspicious mark make the learning look speak.
    saveRule("*", "203.0.113.9", RuleAction::alert);
    saveRule(app("Mail").key, "*", RuleAction::block);
    // Stored a day earlier as suspicious; the learning look counts it among the apps it met but
    // leaves its status alone.
    store->insertApp(app("Old"), AppStatus::suspicious, noon - 86400);
    // Taken before the look so the later check can show the look bumped the revision.
    const qint64 revision = store->revision();

    const IngestReport report = poll(look(noon, {flow("Mail", "203.0.113.9", 993), flow("Mail", "203.0.113.10", 443),
                                                 flow("Browser", "203.0.113.9", 443), flow("Old", "198.51.100.1", 80),
                                                 flow("Local", "127.0.0.1", 8080)}));
    EXPECT_TRUE(report.alerts.isEmpty());
    EXPECT_TRUE(notified.isEmpty());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(report.learned, 3); // Mail, Browser and the stored Old; loopback-only Local is not an app
    EXPECT_EQ(status("Mail"), AppStatus::learned);
    EXPECT_EQ(status("Browser"), AppStatus::learned);
    EXPECT_EQ(status("Old"), AppStatus::suspicious);
    EXPECT_EQ(status("Local"), std::nullopt);
    EXPECT_TRUE(store->meta("baseline").has_value());
    EXPECT_GT(store->revision(), revision);

    // The one trace of learning is a single info alert, stored already dismissed and with an empty
    // app key, so the open-alert count stays zero.
    const auto info = storedAlerts(AlertKind::info);
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0].status, AlertStatus::dismissed);
    EXPECT_EQ(info[0].appKey, "");
    EXPECT_EQ(info[0].appName, "CRVN Portmoor");
    EXPECT_EQ(info[0].title, "Portmoor is watching");
    EXPECT_EQ(info[0].detail,
              QString::fromUtf8("3 apps were already using the network when CRVN Portmoor first started. They are "
                                "listed under Apps as \u201cAlready here\u201d. From now on you'll get an alert the "
                                "first time any other app connects."));
    EXPECT_EQ(store->openAlertCount(), 0);

    // The next look no longer learns.
    const IngestReport next = poll(look(noon + 3,
                                        {flow("Browser", "203.0.113.9", 443), flow("Mail", "203.0.113.10", 443),
                                         flow("Old", "198.51.100.1", 80)}));
    EXPECT_EQ(next.learned, 0);
    EXPECT_EQ(kinds(next.alerts), (QList<AlertKind>{AlertKind::rule, AlertKind::blockPending, AlertKind::suspicious}));
}

TEST_F(IngestScenario, OneAppOnANewDatabaseSaysOneAppWas)
{
    poll(look(noon, {flow("Mail", "203.0.113.9", 993)}));
    // With one app the count reads in the singular.
    EXPECT_TRUE(storedAlerts(AlertKind::info).value(0).detail.startsWith("1 app was already using"));
}

TEST_F(IngestScenario, EachNewAppAlertsExactlyOnceAlsoAcrossANewMonitor)
{
    takeBaseline();
    // Two flows of one new app in one look: one alert, for the first flow.
    const IngestReport first = poll(look(noon, {flow("Chat", "23.1.2.3", 443), flow("Chat", "192.168.1.5", 5222)}));
    ASSERT_EQ(first.alerts.size(), 1);
    const VellAlert& a = first.alerts[0];
    EXPECT_EQ(a.kind, AlertKind::newApp);
    // A positive id shows the alert was saved and given a store id; an alert from a look that
    // failed to save carries id 0.
    EXPECT_GT(a.id, 0);
    EXPECT_EQ(a.time, noon);
    EXPECT_EQ(a.appKey, "com.example.Chat");
    EXPECT_EQ(a.appName, "Chat");
    EXPECT_EQ(a.remote, "23.1.2.3:443");
    EXPECT_EQ(a.status, AlertStatus::open);
    EXPECT_EQ(a.title, "New app connecting: Chat");
    EXPECT_EQ(a.detail, "Chat connected to the network for the first time since CRVN Portmoor started watching. "
                        "It reached 23.1.2.3:443 using TCP.\nProgram: /Applications/Chat.app\nIf you expect "
                        "this, choose Allow. If you don't recognise it, choose Mark Suspicious and check it in the "
                        "Apps screen.");
    EXPECT_EQ(status("Chat"), AppStatus::new_);
    // With notifications on, the alert is both shown and notified.
    EXPECT_EQ(notified, first.alerts);
    EXPECT_EQ(shown, first.alerts);
    EXPECT_EQ(monitor->openAlerts(), 1);

    EXPECT_TRUE(poll(look(noon + 3, {flow("Chat", "203.0.113.21", 443)})).alerts.isEmpty());

    // A new session on the same database finds the app in the store.
    monitor = makeMonitor();
    EXPECT_TRUE(poll(look(noon + 6, {flow("Chat", "203.0.113.22", 443)})).alerts.isEmpty());
    monitor->resetSession();
    EXPECT_TRUE(poll(look(noon + 9, {flow("Chat", "203.0.113.22", 443)})).alerts.isEmpty());
    // The store holds exactly one new-app alert after all four looks.
    EXPECT_EQ(storedAlerts(AlertKind::newApp).size(), 1);
}

TEST_F(IngestScenario, NewAppDetailNamesALocalDestinationsKindAndNoEmptyProgram)
{
    takeBaseline();
    // An identity with a proc: key, an empty program path and no bundle data, so the detail has to
    // leave the Program line out.
    monitor->identify = [](qint32, const QString& name, const QString&) {
        return AppIdentity{"proc:" + name, name, QString(), std::nullopt, false};
    };
    // Arguments after the port are bytes in, bytes out and the protocol; the remote is written as
    // address, colon and port with no brackets.
    const auto alerts = poll(look(noon, {flow("nc", "fe80::1", 22, 0, 0, NetProto::udp)})).alerts;
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].remote, "fe80::1:22");
    EXPECT_EQ(
        alerts[0].detail,
        "nc connected to the network for the first time since CRVN Portmoor started watching. "
        "It reached fe80::1:22 (local link (same network segment)) using UDP.\nIf you expect this, choose Allow. If "
        "you don't recognise it, choose Mark Suspicious and check it in the Apps screen.");
}

// A short-lived program ends before the look names the app of the connection
// it found (or between two of its looks): the program the look found names
// it, the same app as the program's other connections, and the user's
// answer for that app still holds.
TEST_F(IngestScenario, AProcessThatEndedBeforeItsAppWasNamedIsItsProgramsApp)
{
    // Copies the identify function of a default monitor so the real process lookup runs instead of
    // the fixture's.
    monitor->identify = NetMonitor().identify; // the production one
    // Forks a child that exits at once and reaps it, so the returned pid names a process that no
    // longer exists.
    const auto endedProcess = [] {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return qint32(child);
    };
    // The test binary's own path serves as the program of every flow, whether its pid is alive or
    // ended.
    const std::optional<QString> program = ProcessPath::executable(qint32(::getpid()));
    ASSERT_TRUE(program.has_value());
    const auto run = [&](qint32 pid, const QString& remote) {
        FlowSample f = flow("fetch", remote, 443);
        f.pid = pid;
        f.program = *program;
        return f;
    };
    takeBaseline();

    // A live pid and an ended one with the same program yield one app keyed by the program path
    // and one alert for it.
    const IngestReport first = poll(look(noon, {run(qint32(::getpid()), "203.0.113.40"),
                                                run(endedProcess(), "203.0.113.41")}));
    ASSERT_EQ(first.alerts.size(), 1);
    EXPECT_EQ(first.alerts[0].appKey, *program);
    EXPECT_TRUE(first.alerts[0].detail.contains("\nProgram: " + *program + "\n"));
    ASSERT_EQ(store->apps().size(), 1);
    EXPECT_EQ(store->apps()[0].key, *program);

    // Allowing the app by that key must also cover a later flow whose process already ended: no
    // alert, no second app, still one notification.
    store->setAppStatus(*program, AppStatus::allowed);
    EXPECT_TRUE(poll(look(noon + 3, {run(endedProcess(), "203.0.113.42")})).alerts.isEmpty());
    EXPECT_EQ(store->apps().size(), 1);
    EXPECT_EQ(store->app(*program)->status, AppStatus::allowed);
    EXPECT_EQ(notified.size(), 1);
}

TEST_F(IngestScenario, AnAllowRuleForTheAppItselfAdmitsItQuietly)
{
    takeBaseline();
    // An allow rule for the app itself with host "*" admits it straight to allowed with no new-app
    // alert.
    saveRule(app("Sync").key, "*", RuleAction::allow);
    saveRule("*", "203.0.113.31", RuleAction::allow); // "any app" does not count as allowing a new one
    const auto alerts = poll(look(noon, {flow("Sync", "203.0.113.30", 443), flow("Game", "203.0.113.31", 443)})).alerts;
    EXPECT_EQ(status("Sync"), AppStatus::allowed);
    EXPECT_EQ(status("Game"), AppStatus::new_);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].appName, "Game");
}

// Rule, block and suspicious alerts are remembered per app, destination and local day in the
// store, so they stay quiet across looks and a relaunch on the same day and come back the next
// day.
TEST_F(IngestScenario, RuleBlockAndSuspiciousAlertsComeOncePerAppDestinationAndDay)
{
    takeBaseline();
    store->insertApp(app("Mail"), AppStatus::learned, noon - 300);
    store->insertApp(app("Tool"), AppStatus::suspicious, noon - 300);
    const Rule watch = saveRule(app("Mail").key, "203.0.113.7", RuleAction::alert);
    const Rule block = saveRule(app("Tool").key, "*", RuleAction::block);
    // Preloading the reverse lookup lets the alert name the host instead of the address.
    ReverseDNS::shared().preload("203.0.113.7", "mx.example.net");

    // Runs the same three flows at time t and returns the alerts the look raised.
    const auto looks = [&](double t) {
        return poll(look(t, {flow("Mail", "203.0.113.7", 993), flow("Mail", "203.0.113.7", 465),
                             flow("Tool", "192.168.1.9", 8443)}))
            .alerts;
    };
    const auto first = looks(noon);
    ASSERT_EQ(kinds(first),
              (QList<AlertKind>{AlertKind::rule, AlertKind::rule, AlertKind::blockPending, AlertKind::suspicious}));
    EXPECT_EQ(first[0].title, QString::fromUtf8("Mail \u2192 mx.example.net:993"));
    EXPECT_EQ(first[0].detail, QString::fromUtf8("Your rule \u201c") + watch.summary() +
                                   QString::fromUtf8("\u201d asked to be told about this connection."));
    // Ports 993 and 465 are separate destinations, hence two rule alerts for Mail.
    EXPECT_EQ(first[1].remote, "mx.example.net:465"); // another port is another destination
    // One Tool flow raises two alerts: the block rule's and the suspicious mark's.
    EXPECT_EQ(first[2].title, "Block rule matched (not enforced yet): Tool");
    EXPECT_EQ(first[2].detail, "Tool connected to 192.168.1.9:8443 (your local network). Your rule " +
                                   QString::fromUtf8("\u201c") + block.summary() +
                                   QString::fromUtf8("\u201d says Block, but blocking needs the Portmoor system "
                                                     "extension \u2014 coming in an update. The connection was NOT "
                                                     "stopped."));
    EXPECT_EQ(first[3].title, "Suspicious app connected: Tool");
    EXPECT_EQ(first[3].detail,
              "Tool, which you marked as suspicious, connected to 192.168.1.9:8443 (your local network).");
    // Four alerts, three notifications.
    EXPECT_EQ(shown.size(), 4);
    // The first three alerts are notified; the suspicious alert that follows the block alert for
    // the same flow is shown but not notified.
    EXPECT_EQ(notified, first.first(3));
    EXPECT_EQ(monitor->engine().delivered(), 3);

    // Three seconds later on the same day nothing is raised.
    EXPECT_TRUE(looks(noon + 3).isEmpty());
    // A relaunch on the same day: the store remembers.
    monitor = makeMonitor();
    EXPECT_TRUE(looks(noon + 6).isEmpty());
    // The next local day raises them again.
    EXPECT_EQ(looks(noon + 86400).size(), 4);
}

TEST_F(IngestScenario, AnAllowRuleSilencesASuspiciousApp)
{
    takeBaseline();
    store->insertApp(app("Tool"), AppStatus::suspicious, noon - 300);
    // The allow rule names one host, so it silences the suspicious app only there; another host
    // still raises one alert.
    saveRule(app("Tool").key, "198.51.100.1", RuleAction::allow);
    EXPECT_TRUE(poll(look(noon, {flow("Tool", "198.51.100.1", 25)})).alerts.isEmpty());
    EXPECT_EQ(poll(look(noon + 3, {flow("Tool", "198.51.100.2", 25)})).alerts.size(), 1);
}

TEST_F(IngestScenario, AStatusChangedInTheStoreCountsFromTheNextLook)
{
    takeBaseline();
    poll(look(noon, {flow("Tool", "198.51.100.1", 25)}));
    EXPECT_TRUE(poll(look(noon + 3, {flow("Tool", "198.51.100.1", 25)})).alerts.isEmpty());
    // The status is read from the store on each look, so this change takes effect on the next one.
    store->setAppStatus(app("Tool").key, AppStatus::suspicious);
    EXPECT_EQ(kinds(poll(look(noon + 6, {flow("Tool", "198.51.100.1", 25)})).alerts),
              QList<AlertKind>{AlertKind::suspicious});
    store->setAppStatus(app("Tool").key, AppStatus::allowed);
    // Allowed now, so even a new destination is silent.
    EXPECT_TRUE(poll(look(noon + 9, {flow("Tool", "198.51.100.2", 25)})).alerts.isEmpty());
}

TEST_F(IngestScenario, NotificationsOffStillShowsTheAlerts)
{
    takeBaseline();
    // With notifications off, alerts are still shown and nothing reaches the delivery engine.
    notificationsOn = false;
    const auto alerts = poll(look(noon, {flow("A", "203.0.113.1", 443), flow("B", "203.0.113.2", 443)})).alerts;
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_EQ(shown, alerts);
    EXPECT_TRUE(notified.isEmpty());
    EXPECT_EQ(monitor->engine().delivered(), 0);
}

TEST_F(IngestScenario, ByteDeltasCountFromTheSecondLookOfASession)
{
    takeBaseline();
    // Keeps the connection history rows, out of the first 100, whose remote address equals the
    // given one.
    const auto history = [&](const QString& where) {
        const auto rows = store->connections({}, {}, {}, {}, 100);
        QList<ConnRecord> out;
        for (const auto& r : rows)
            if (r.remoteIP == where)
                out.append(r);
        return out;
    };

    // A fresh monitor so that the next look is the first of its session and counts no bytes.
    monitor = makeMonitor(); // a new session: the first look counts nothing
    const IngestReport first = poll(look(noon, {flow("App", "203.0.113.1", 443, 1000, 500),
                                                flow("App", "203.0.113.2", 443, 70, 7)}));
    // Both flows are counted as connections even though no bytes are taken from them.
    EXPECT_EQ(first.counted, 2);
    EXPECT_EQ(first.bytesIn, 0);
    EXPECT_EQ(first.bytesOut, 0);
    EXPECT_EQ(monitor->rateIn(), 0);
    EXPECT_EQ(history("203.0.113.1").value(0).seenCount, 1); // a zero-byte row for every flow
    EXPECT_EQ(history("203.0.113.1").value(0).bytesIn, 0);
    // No traffic row is written when no bytes were counted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM traffic"), 0);

    // Grown, new (counts all its bytes), went backwards (counts nothing).
    const IngestReport second = poll(look(noon + 4, {flow("App", "203.0.113.1", 443, 1400, 400),
                                                     flow("App", "203.0.113.3", 443, 60, 6),
                                                     flow("App", "203.0.113.2", 443, 70, 7)}));
    // Traced: 1000 to 1400 in gives 400 while 500 to 400 out went back and gives 0; the new .3
    // flow counts its whole 60 in and 6 out; the unchanged .2 flow adds nothing.
    EXPECT_EQ(second.bytesIn, 400 + 60);
    EXPECT_EQ(second.bytesOut, 0 + 6);
    // Rates divide the counted bytes by the four seconds since the last look: 460 / 4 = 115 in, 6
    // / 4 = 1.5 out.
    EXPECT_EQ(monitor->rateIn(), 460 / 4.0);
    EXPECT_EQ(monitor->rateOut(), 6 / 4.0);
    const auto rows = monitor->live();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].flow.remote.address, "203.0.113.1"); // busiest first
    // 400 bytes over four seconds is 100 per second, the highest, so .1 leads.
    EXPECT_EQ(rows[0].rateIn, 100);
    EXPECT_EQ(rows[0].firstSeen, noon);
    // The second row is the new .3 flow (15 per second ahead of .2's 0), first seen at this look.
    EXPECT_EQ(rows[1].firstSeen, noon + 4);
    EXPECT_EQ(history("203.0.113.1").value(0).bytesIn, 400);
    EXPECT_EQ(history("203.0.113.1").value(0).seenCount, 2);
    EXPECT_EQ(history("203.0.113.3").value(0).bytesIn, 60);
    // Seen again without new bytes: no history write.
    EXPECT_EQ(history("203.0.113.2").value(0).seenCount, 1);
    // A query one minute either side of noon returns a single traffic point, at noon, holding the
    // second look's 460 in and 6 out.
    EXPECT_EQ(store->traffic(noon - 60, noon + 60), (QList<TrafficPoint>{{noon, 460, 6}}));
    // The app's stored total grows by the same counted bytes.
    EXPECT_EQ(store->app(app("App").key)->bytesIn, 460);

    // A flow missing from one look starts a new run: its bytes count again
    // in full and its first-seen time restarts.
    poll(look(noon + 8, {}));
    const IngestReport back = poll(look(noon + 12, {flow("App", "203.0.113.1", 443, 1500, 400)}));
    EXPECT_EQ(back.bytesIn, 1500);
    EXPECT_EQ(monitor->live().value(0).firstSeen, noon + 12);
}

// A look that timed out, fell back to the file lister or could not be saved
// has no trustworthy byte counters: the next good look counts what moved
// since the last good one, never the flows' whole lifetimes again.
TEST_F(IngestScenario, ABadLookKeepsTheByteCountersOfTheLastGoodOne)
{
    // Three kinds of bad look: a file-lister look, a look with no tool and only a problem, and a
    // look whose save fails.
    enum class Bad { fileLister, noTool, notSaved };
    // Each bad look after each source with byte counters: the connection
    // tool and the kernel's socket table.
    for (int i = 0; i < 6; ++i) {
        const QString good = i < 3 ? "nettop" : "kernel";
        const Bad bad = Bad(i % 3);
        SCOPED_TRACE(good.toStdString() + " " + std::to_string(int(bad)));
        const auto look = [&](double time, const QList<FlowSample>& flows, const QStringList& problems = {},
                              const QString& source = {}) {
            return MonitorTest::look(time, flows, problems, source.isEmpty() ? good : source);
        };
        // Each run clears traffic and starts a new session so the byte sums begin from zero.
        store->db().exec("DELETE FROM traffic");
        monitor = makeMonitor();
        poll(look(noon, {flow("Mail", "203.0.113.1", 993, 10000, 5000), flow("Chat", "203.0.113.2", 443, 700, 70)}));
        // The session's first look counted nothing; this one counts 1000 + 200 in, 600 + 20 out.
        poll(look(noon + 3,
                  {flow("Mail", "203.0.113.1", 993, 11000, 5600), flow("Chat", "203.0.113.2", 443, 900, 90)}));
        EXPECT_EQ(monitor->source(), good);

        switch (bad) {
        case Bad::fileLister:
            // It lists this user's sockets only: Chat's is not among them.
            poll(look(noon + 6, {flow("Mail", "203.0.113.1", 993)}, {}, "lsof"));
            break;
        case Bad::noTool: poll(look(noon + 6, {}, {"Could not read the connection list."}, "none")); break;
        case Bad::notSaved:
            // Any update of the apps table aborts, so this look's save fails even though its
            // counters look plausible.
            store->db().exec("CREATE TRIGGER fail BEFORE UPDATE ON apps BEGIN SELECT RAISE(ABORT, 'busy'); END");
            poll(look(noon + 6,
                      {flow("Mail", "203.0.113.1", 993, 11500, 5700), flow("Chat", "203.0.113.2", 443, 950, 95)}));
            store->db().exec("DROP TRIGGER fail");
            break;
        }

        // The good look counts from the noon + 3 counters: Mail 11000 to 12000 and Chat 900 to
        // 1000 in, 5600 to 6000 and 90 to 100 out.
        const IngestReport next = poll(look(noon + 9, {flow("Mail", "203.0.113.1", 993, 12000, 6000),
                                                       flow("Chat", "203.0.113.2", 443, 1000, 100)}));
        EXPECT_EQ(next.bytesIn, 1000 + 100);
        EXPECT_EQ(next.bytesOut, 400 + 10);
        // Six seconds from noon + 3 to noon + 9, the bad look's time skipped.
        EXPECT_EQ(monitor->rateIn(), 1100 / 6.0); // spread over the time since the good look
        const qint64 traffic = count("SELECT SUM(bytes_in) FROM traffic");
        // 1200 from the noon + 3 look plus 1100 now; the bad look added no traffic.
        EXPECT_EQ(traffic, 1000 + 200 + 1000 + 100);

        // A flow that really left is forgotten by the next good look.
        poll(look(noon + 12, {flow("Mail", "203.0.113.1", 993, 12000, 6000)}));
        EXPECT_EQ(poll(look(noon + 15, {flow("Mail", "203.0.113.1", 993, 12000, 6000),
                                        flow("Chat", "203.0.113.2", 443, 1000, 100)}))
                      .bytesIn,
                  1000);
    }
}

// Hundreds of thousands of sockets must not hold the main thread: a look
// takes in the first ones only and says what it left out.
// Where only the file lister works, a flow seen again is still the same
// flow: it writes no new history and keeps its first-seen time.
TEST_F(IngestScenario, LooksWithoutByteCountsStillFollowTheFlows)
{
    takeBaseline();
    // The lsof source has no byte counters, yet the second look matches the same flow: first-seen
    // time kept, no new history row.
    poll(look(noon, {flow("App", "203.0.113.1", 443)}, {}, "lsof"));
    poll(look(noon + 3, {flow("App", "203.0.113.1", 443)}, {}, "lsof"));
    EXPECT_EQ(monitor->live().value(0).firstSeen, noon);
    EXPECT_EQ(store->connections().value(0).seenCount, 1);
    poll(look(noon + 6, {}, {}, "lsof"));
    // After a look without it, the flow is a new run and its first-seen time restarts.
    poll(look(noon + 9, {flow("App", "203.0.113.1", 443)}, {}, "lsof"));
    EXPECT_EQ(monitor->live().value(0).firstSeen, noon + 9);
}

TEST_F(IngestScenario, AHugeLookIsCutShortAndSaysSo)
{
    takeBaseline();
    QList<FlowSample> flows;
    const qsizetype total = NetMonitor::maxFlows + 7;
    for (qsizetype i = 0; i < total; ++i) {
        // Distinct remotes and local ports keep any two flows from merging: i / 250 and i % 250 +
        // 1, so i = 251 gives 203.0.1.2.
        FlowSample f = flow("App", QStringLiteral("203.0.%1.%2").arg(i / 250).arg(i % 250 + 1), 443);
        f.local.port = 1000 + i;
        flows.append(f);
    }
    const IngestReport report = poll(look(noon, flows));
    EXPECT_EQ(report.flows, NetMonitor::maxFlows);
    EXPECT_EQ(monitor->live().size(), NetMonitor::maxFlows);
    EXPECT_EQ(monitor->lastProblem(), QStringLiteral("This look listed %1 sockets; only the first %2 were taken in, "
                                                     "the rest were left out.")
                                          .arg(total)
                                          .arg(NetMonitor::maxFlows));
    // The snapshot's own problem comes first.
    poll(look(noon + 3, flows, {"nettop was slow"}));
    EXPECT_EQ(monitor->lastProblem(), "nettop was slow");
}

TEST_F(IngestScenario, TheSameFlowTwiceInOneLookCountsOnce)
{
    takeBaseline();
    // This look is not the session's first, so the new flow counts its 100 bytes in full.
    poll(look(noon, {flow("App", "203.0.113.1", 443, 100, 10)}));
    const FlowSample twice = flow("App", "203.0.113.1", 443, 300, 30);
    // The doubled flow is taken once and adds 300 − 100 = 200.
    const IngestReport report = poll(look(noon + 3, {twice, twice}));
    EXPECT_EQ(report.flows, 1);
    EXPECT_EQ(report.bytesIn, 200);
    EXPECT_EQ(monitor->live().size(), 1);
    EXPECT_EQ(store->connections().value(0).bytesIn, 100 + 200);
    EXPECT_EQ(store->connections().value(0).seenCount, 2);
}

TEST_F(IngestScenario, LoopbackIsListedButSetAside)
{
    takeBaseline();
    // An empty first look so the loopback look has three seconds of elapsed time.
    poll(look(noon, {}));
    const IngestReport report = poll(look(noon + 3, {flow("Db", "127.0.0.1", 5432, 9000, 9000),
                                                     flow("Db", "::1", 5432, 9000, 9000)}));
    EXPECT_EQ(report.flows, 2);
    EXPECT_EQ(report.counted, 0);
    EXPECT_EQ(report.bytesIn, 0);
    EXPECT_TRUE(report.alerts.isEmpty());
    ASSERT_EQ(monitor->live().size(), 2);
    EXPECT_EQ(monitor->live()[0].kind, AddressKind::loopback);
    // 9000 bytes over three seconds gives 3000 per second on the row, yet the overall rate,
    // report, store, apps and traffic take none of it.
    EXPECT_EQ(monitor->live()[0].rateIn, 9000 / 3.0); // its own rate is shown
    EXPECT_EQ(monitor->rateIn(), 0);
    EXPECT_EQ(store->connectionCount(), 0);
    EXPECT_EQ(store->app(app("Db").key), std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM traffic"), 0);
}

TEST_F(IngestScenario, ListeningSocketsAreKeptApartOncePerIDAndSorted)
{
    // A UDP flow with any remote and no port, a TCP flow in close-wait and a listener without a
    // local port are all left out of the listening list.
    FlowSample udpAny = flow("Dns", "*", std::nullopt, 0, 0, NetProto::udp);
    FlowSample closing = flow("Web", "*", std::nullopt);
    closing.state = QStringLiteral("CloseWait");
    FlowSample noPort = listener("Web", "*", 0);
    noPort.local.port.reset();
    poll(look(noon, {listener("sshd", "*", 22), listener("sshd", "*", 22), listener("Web", "127.0.0.1", 8080),
                     listener("Web", "::", 443), listener("Dns", "*", 53, NetProto::udp), udpAny, closing, noPort}));
    const auto sockets = monitor->listening();
    QStringList ids;
    for (const auto& s : sockets)
        ids << s.id;
    // Ids read appKey|proto|address|port; the duplicate sshd listener collapses into one entry,
    // and the list is ordered by app key, with Web's 443 socket ahead of its 8080 one.
    EXPECT_EQ(ids, (QStringList{"com.example.Dns|udp|*|53", "com.example.Web|tcp|::|443",
                                "com.example.Web|tcp|127.0.0.1|8080", "com.example.sshd|tcp|*|22"}));
    EXPECT_FALSE(sockets[2].exposed());
    EXPECT_TRUE(sockets[3].exposed());
    EXPECT_TRUE(monitor->live().isEmpty());
    EXPECT_EQ(store->connectionCount(), 0);
}

TEST_F(IngestScenario, LiveRowsSortByRateThenAppNameDescending)
{
    takeBaseline();
    // An empty first look so the next one counts bytes and has elapsed time.
    poll(look(noon, {}));
    const auto rows = [&] {
        QStringList out;
        for (const auto& r : monitor->live())
            out << r.app.name + "@" + r.flow.remote.address;
        return out;
    };
    // Only Alpha's .3 flow carries bytes (10 in, new, so counted in full); the other five tie at
    // rate 0 and are ordered by name, descending.
    poll(look(noon + 1,
              {flow("Alpha", "203.0.113.1", 1), flow("Beta", "203.0.113.2", 1), flow("Alpha", "203.0.113.3", 1, 10),
               flow("Beta", "203.0.113.4", 1), flow(QString::fromUtf8("\U0001F600"), "203.0.113.5", 1),
               flow(QString::fromUtf8("\uFB01"), "203.0.113.6", 1)}));
    // Code-point order: U+1F600 sorts after U+FB01.
    EXPECT_EQ(rows(), (QStringList{"Alpha@203.0.113.3", QString::fromUtf8("\U0001F600@203.0.113.5"),
                                   QString::fromUtf8("\uFB01@203.0.113.6"), "Beta@203.0.113.2", "Beta@203.0.113.4",
                                   "Alpha@203.0.113.1"}));
}

TEST_F(IngestScenario, ElapsedTimeIsThePollIntervalFirstAndAtLeastHalfASecond)
{
    takeBaseline();
    poll(look(noon, {flow("App", "203.0.113.1", 443, 0, 0)}));
    poll(look(noon + 0.2, {flow("App", "203.0.113.1", 443, 100, 0)}));
    // The 0.2 s gap is raised to 0.5 s.
    EXPECT_EQ(monitor->rateIn(), 200); // 100 bytes over 0.5 s
    monitor->resetSession();
    poll(look(noon + 10, {flow("App", "203.0.113.1", 443, 400, 0)}));
    // The first look after a reset reports no rate.
    EXPECT_EQ(monitor->rateIn(), 0);
    poll(look(noon + 9, {flow("App", "203.0.113.1", 443, 700, 0)})); // the clock went back
    // A backwards gap is also taken as 0.5 s: 300 bytes / 0.5 = 600.
    EXPECT_EQ(monitor->rateIn(), 600);
}

TEST_F(IngestScenario, TheGraphKeepsTheNewest150Points)
{
    // Calls ingest directly, 151 times at one-second steps, without the fixture's poll.
    for (int i = 0; i < 151; ++i)
        monitor->ingest(look(noon + i, {}), {}, *store);
    const auto graph = monitor->graph();
    ASSERT_EQ(graph.size(), NetMonitor::graphLength);
    // The oldest point, at noon, was dropped to keep graphLength points.
    EXPECT_EQ(graph.front().time, noon + 1);
    EXPECT_EQ(graph.back(), (RatePoint{noon + 150, 0, 0}));
    monitor->resetSession();
    // Resetting the session clears the graph and the last update time.
    EXPECT_TRUE(monitor->graph().isEmpty());
    EXPECT_EQ(monitor->lastUpdate(), std::nullopt);
}

TEST_F(IngestScenario, TheFirstProblemThatIsNoParserNoteIsShown)
{
    poll(look(noon, {}, {"short line 3: x", "nettop: exited with status 1", "unreadable line 9"}, "lsof"));
    // Lines starting "short line" or "unreadable line" are parser notes and are skipped; the
    // source comes from the look.
    EXPECT_EQ(monitor->lastProblem(), "nettop: exited with status 1");
    EXPECT_EQ(monitor->source(), "lsof");
    poll(look(noon + 3, {}, {"short line 3: x", "unreadable line 9", "Short line is not a parser note"}));
    // The match is case-sensitive: a capitalised "Short line" counts as a real problem.
    EXPECT_EQ(monitor->lastProblem(), "Short line is not a parser note");
    poll(look(noon + 6, {}, {"short line 3: x"}));
    // A look whose only problems are parser notes clears the shown problem.
    EXPECT_EQ(monitor->lastProblem(), std::nullopt);
}

TEST_F(IngestScenario, AFailedLookIsPublishedAndItsAlertsCarryNoID)
{
    takeBaseline();
    // Only the insert of Late's connection row aborts, partway through the look.
    store->db().exec("CREATE TRIGGER fail BEFORE INSERT ON connections WHEN NEW.app_key = 'com.example.Late' "
                     "BEGIN SELECT RAISE(ABORT, 'disk on fire'); END");
    const IngestReport report = poll(look(noon, {flow("Early", "203.0.113.1", 443), flow("Late", "203.0.113.2", 443),
                                                 flow("Never", "203.0.113.3", 443)}));
    EXPECT_EQ(monitor->lastProblem(), "Could not save history: The database reported a problem: disk on fire");
    // Early's alert and Late's were raised before the failure; Never was not looked at.
    ASSERT_EQ(report.alerts.size(), 2);
    for (const auto& a : report.alerts)
        EXPECT_EQ(a.id, 0);
    EXPECT_EQ(shown, report.alerts);
    EXPECT_EQ(notified, report.alerts);
    EXPECT_EQ(monitor->live().size(), 3); // the window shows all of the look all the same
    EXPECT_EQ(monitor->lastUpdate(), noon);
    EXPECT_EQ(store->openAlertCount(), 0);
    // The failure rolls back everything the look wrote, including Early's app row.
    EXPECT_EQ(store->app(app("Early").key), std::nullopt); // rolled back

    // The next look saves again, and its alert takes the first free id.
    store->db().exec("DROP TRIGGER fail");
    const auto next = poll(look(noon + 3, {flow("Fresh", "203.0.113.4", 443)})).alerts;
    ASSERT_EQ(next.size(), 1);
    EXPECT_GT(next[0].id, 0);
    EXPECT_EQ(monitor->lastProblem(), std::nullopt);
    // Early's and Late's alerts, owed from the failed look, are saved along with Fresh's.
    EXPECT_EQ(monitor->openAlerts(), 3); // Fresh's, and Early's and Late's saved now
}

// A look that could not be saved has posted its alerts and keeps its apps
// and daily alerts checked: the next look that is saved writes their rows,
// once, and posts nothing again, also in a new session.
TEST_F(IngestScenario, WhatARolledBackLookWroteIsSavedByTheNextSavedLook)
{
    struct Case {
        const char* name;
        int failedLooks;
        // With newSession the session is reset before the saved look and the apps connect again;
        // otherwise the saved look is empty.
        bool newSession; // then the apps connect again in the saved look
    };
    const QList<FlowSample> flows{flow("Chat", "203.0.113.5", 443), flow("Tool", "198.51.100.1", 25)};
    int run = 0;
    for (const Case& c : {Case{"one failed look", 1, false}, Case{"two failed looks, then a new session", 2, true}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own store file, registered as shared, a new monitor and empty alert
        // lists.
        store = std::make_shared<VellStore>(dir.filePath(QStringLiteral("run%1.sqlite").arg(++run)));
        VellStore::setShared(store);
        monitor = makeMonitor();
        notified.clear();
        shown.clear();
        takeBaseline();
        store->insertApp(app("Tool"), AppStatus::suspicious, noon - 300);

        // Every update of the apps table aborts, so each look in this loop fails to save.
        store->db().exec("CREATE TRIGGER fail BEFORE UPDATE ON apps BEGIN SELECT RAISE(ABORT, 'busy'); END");
        for (int i = 0; i < c.failedLooks; ++i)
            poll(look(noon + 3 * i, flows));
        store->db().exec("DROP TRIGGER fail");
        // The failed looks post the new-app and suspicious alerts once; a second failed look does
        // not repeat them.
        ASSERT_EQ(kinds(notified), (QList<AlertKind>{AlertKind::newApp, AlertKind::suspicious}));
        EXPECT_EQ(store->app(app("Chat").key), std::nullopt);

        if (c.newSession)
            monitor->resetSession();
        const qint64 revision = store->revision();
        // Whether empty or carrying the same flows, the saved look writes the owed rows and posts
        // nothing.
        const IngestReport saved = poll(look(noon + 10, c.newSession ? flows : QList<FlowSample>{}));
        EXPECT_EQ(monitor->lastProblem(), std::nullopt);
        EXPECT_TRUE(saved.alerts.isEmpty());
        EXPECT_EQ(notified.size(), 2);
        EXPECT_EQ(shown.size(), 2);
        const auto chat = store->app(app("Chat").key);
        ASSERT_TRUE(chat.has_value());
        EXPECT_EQ(chat->status, AppStatus::new_);
        // First seen at the first failed look, not at the saved one.
        EXPECT_EQ(chat->firstSeen, noon);
        // Stored as they were posted, with the time they were raised.
        const auto stored = storedAlerts(AlertKind::newApp) + storedAlerts(AlertKind::suspicious);
        ASSERT_EQ(stored.size(), 2);
        for (int i = 0; i < 2; ++i) {
            VellAlert posted = notified[i];
            posted.id = stored[i].id;
            // Each stored alert matches the posted one apart from the id assigned on saving.
            EXPECT_EQ(stored[i], posted);
        }
        EXPECT_EQ(monitor->openAlerts(), 2);
        EXPECT_GT(store->revision(), revision); // the screens reload

        // Nothing is owed any more.
        poll(look(noon + 13, flows));
        // Three stored alerts: the baseline's info alert and the two owed ones.
        EXPECT_EQ(store->alerts(1000).size(), 3); // with the baseline's
        EXPECT_EQ(notified.size(), 2);
    }
}

TEST_F(IngestScenario, AFailedBaselineIsTakenByTheNextLook)
{
    // Blocks any meta insert, so the baseline marker cannot be written.
    store->db().exec("CREATE TRIGGER fail BEFORE INSERT ON meta BEGIN SELECT RAISE(ABORT, 'no'); END");
    const IngestReport failed = poll(look(noon, {flow("Mail", "203.0.113.9", 993)}));
    // The failed baseline learns nothing and leaves no apps behind.
    EXPECT_EQ(failed.learned, 0);
    EXPECT_EQ(store->meta("baseline"), std::nullopt);
    EXPECT_EQ(store->appCount(), 0);
    store->db().exec("DROP TRIGGER fail");
    const IngestReport next = poll(look(noon + 3, {flow("Mail", "203.0.113.9", 993), flow("Web", "203.0.113.9", 443)}));
    EXPECT_TRUE(store->meta("baseline").has_value());
    // The retry takes the baseline and learns both apps without raising alerts.
    EXPECT_EQ(next.learned, 2);
    EXPECT_EQ(status("Mail"), AppStatus::learned); // met in the look that failed
    EXPECT_EQ(status("Web"), AppStatus::learned);
    EXPECT_TRUE(next.alerts.isEmpty());
}

} // namespace
