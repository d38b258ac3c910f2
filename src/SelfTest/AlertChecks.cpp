/*
 * Self-test scenario for the alert engine. alertTests opens a database in the given folder and
 * feeds a NetMonitor timed looks of sample flows starting at t0, checking the alerts,
 * notifications, pop-ups and stored statuses after each look. It then reopens the same file with a
 * fresh monitor to stand for a relaunch and makes that store the shared one. It passes both to
 * ruleAlertChecks, whose checks rely on the Gamma and Delta new-app alerts made earlier.
 * byteChecks runs last on its own database and checks byte deltas, per-minute traffic and
 * listening sockets. The steps must keep this order, because each feed builds on the state the
 * earlier ones left.
 */
#include "App/AppModel.h"
#include "Base/VellMutation.h"
#include "SelfTest/Fixtures.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/RuleFixture.h"
#include "SelfTest/Samples.h"
#include "SelfTest/StoreSupport.h"
#include "Store/VellStore.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <map>

namespace VellSelfTest {

namespace {

// These are the app keys the store is expected to hold for the Gamma and Delta sample processes.
const QString gammaKey = QStringLiteral("com.test.gamma");
const QString deltaKey = QStringLiteral("com.test.delta");

// A name for PM_SELFTEST_MUTATE: Gamma is allowed before it first connects,
// so the scenario misses its new-app alert and the checks that need it fail.
const QString allowGammaEarly = QStringLiteral("allow-gamma-early");

// An unknown key gives false.
bool hasStatus(const VellStore& store, const QString& key, AppStatus status)
{
    const auto app = store.app(key);
    return app && app->status == status;
}

// Counts the alerts of one kind within a single look's report only, not in the store.
qsizetype countKind(const IngestReport& report, AlertKind kind)
{
    return std::count_if(report.alerts.begin(), report.alerts.end(),
                         [kind](const VellAlert& a) { return a.kind == kind; });
}

// Reads up to 1000 stored alerts and returns the first new-app alert for the key, or none when
// there is no such alert.
std::optional<VellAlert> newAppAlert(const VellStore& store, const QString& key)
{
    const QList<VellAlert> alerts = store.alerts(1000, false);
    const auto it = std::find_if(alerts.begin(), alerts.end(),
                                 [&key](const VellAlert& a) { return a.appKey == key && a.kind == AlertKind::newApp; });
    return it == alerts.end() ? std::nullopt : std::optional<VellAlert>(*it);
}

// ["com.test.delta": 1, "com.test.gamma": 1], or [:] when empty.
QString countsText(const std::map<QString, int>& counts)
{
    // std::map keeps the keys sorted, so the text is the same for the same counts.
    if (counts.empty())
        return QStringLiteral("[:]");
    QStringList entries;
    for (const auto& [key, count] : counts)
        entries << u'"' + key + QStringLiteral("\": ") + QString::number(count);
    return u'[' + entries.join(QStringLiteral(", ")) + u']';
}

void ruleAlertChecks(PMTestRun& run, NetMonitor& second, VellStore& store)
{
    run.begin(
        QStringLiteral("Rule alerts, Block-rule reports and suspicious apps (once per app + destination per day)"));
    // The alert rule covers any app ("*") going to a /24 range. The block rule covers only Gamma
    // going to one address.
    Rule alertRule = rule(0, QStringLiteral("*"), QStringLiteral("198.51.100.0/24"), RuleAction::alert);
    Rule blockRule = rule(0, gammaKey, QStringLiteral("203.0.113.70"), RuleAction::block);
    blockRule.appName = QStringLiteral("Gamma");
    tryWrite([&] { store.save(alertRule); });
    tryWrite([&] { store.save(blockRule); });

    // Two Gamma connections, one to each rule's destination. They use different local ports so
    // they count as separate connections. Only the byte count changes between looks.
    const auto gamma = [](qint64 bytesIn) {
        return QList<FlowSample>{flow(30, "Gamma", "198.51.100.20", 80, {.bytesIn = bytesIn, .localPort = 50001}),
                                 flow(30, "Gamma", "203.0.113.70", 443, {.bytesIn = bytesIn, .localPort = 50009})};
    };
    // Expects exactly one rule alert and one blockPending alert. The block rule matches but is not
    // enforced, which the next check requires the alert text to say.
    IngestReport report = feed(second, store, t0 + 30, gamma(1000));
    run.check(
        countKind(report, AlertKind::rule) == 1 && countKind(report, AlertKind::blockPending) == 1,
        QStringLiteral("Alert rule \u2192 1 rule alert; Block rule \u2192 1 \u201cmatched, not enforced\u201d alert"));
    const auto blocked = std::find_if(report.alerts.begin(), report.alerts.end(),
                                      [](const VellAlert& a) { return a.kind == AlertKind::blockPending; });
    run.check(blocked != report.alerts.end() && blocked->detail.contains(QStringLiteral("NOT stopped")),
              QStringLiteral("the Block alert says plainly the connection was not stopped"));
    // The same two connections three seconds later with more bytes. The same app and destination
    // on the same day must not alert again.
    QList<FlowSample> grown = gamma(2000);
    grown[1].bytesIn = 3000;
    report = feed(second, store, t0 + 33, grown);
    run.check(report.alerts.isEmpty(), QStringLiteral("same connections again the same day \u2192 no repeats"));

    // A new monitor on the same store stands for a relaunch, so the no-repeat rule must come from
    // the store and not from the monitor's memory. Its notifier does nothing.
    NetMonitor third;
    third.engine().notifier = [](const VellAlert&) {};
    const QList<FlowSample> ruleOnly{flow(30, "Gamma", "198.51.100.20", 80, {.localPort = 50001})};
    report = feed(third, store, t0 + 36, ruleOnly);
    run.check(report.alerts.isEmpty(), QStringLiteral("\u2026not even after a relaunch"));
    // t0 + 86400 is one day later, so the rule alert is due once more.
    report = feed(third, store, t0 + 86400, ruleOnly);
    run.check(countKind(report, AlertKind::rule) == 1,
              QStringLiteral("next day \u2192 the rule alert comes once more"));

    // Delta's new-app alert was made in alertTests. Deciding it with false is the Mark Suspicious
    // path. The alert is then re-read by id, and its stored status must be suspicious.
    if (const auto delta = newAppAlert(store, deltaKey)) {
        AppModel::shared().decide(*delta, false);
        const QList<VellAlert> alerts = store.alerts(1000, false);
        const auto back = std::find_if(alerts.begin(), alerts.end(),
                                       [&](const VellAlert& a) { return a.id == delta->id; });
        run.check(hasStatus(store, deltaKey, AppStatus::suspicious) && back != alerts.end() &&
                      back->status == AlertStatus::suspicious,
                  QStringLiteral("Mark Suspicious flags the app and closes its alert"));
    } else {
        run.check(false, QStringLiteral("Delta's alert found"));
    }
    // On the next day, the suspicious Delta reaching a destination must give exactly one alert, of
    // the suspicious kind.
    report = feed(third, store, t0 + 86403, {flow(40, "Delta", "203.0.113.99", 443)});
    run.check(report.alerts.size() == 1 && report.alerts.first().kind == AlertKind::suspicious,
              QStringLiteral("a suspicious app reaching a destination \u2192 1 alert"));

    // A missing alert is a counted failure, as Delta's is: the run must not
    // pass without this check.
    const auto gammaAlert = newAppAlert(store, gammaKey);
    if (!gammaAlert) {
        run.check(false, QStringLiteral("Gamma's alert found"));
        return;
    }
    // Deciding the same alert twice with true must add exactly one rule: Allow for Gamma with host
    // "*".
    const qsizetype rulesBefore = store.rules().size();
    AppModel::shared().decide(*gammaAlert, true);
    AppModel::shared().decide(*gammaAlert, true);
    const QList<Rule> rules = store.rules();
    run.check(hasStatus(store, gammaKey, AppStatus::allowed) && rules.size() == rulesBefore + 1 &&
                  std::any_of(rules.begin(), rules.end(),
                              [](const Rule& r) {
                                  return r.appKey == gammaKey && r.action == RuleAction::allow && r.host == u"*";
                              }),
              QStringLiteral("Allow adds one Allow rule for the app (pressing it twice doesn't duplicate)"));
}

// Uses its own bytes.sqlite, apart from the alerts database, and stops the group when that store
// does not open.
void byteChecks(PMTestRun& run, const QString& folder)
{
    run.begin(QStringLiteral("Byte counting and history"));
    const auto opened = groupStore(run, folder, QStringLiteral("bytes.sqlite"));
    if (!opened)
        return;
    VellStore& store = *opened;
    NetMonitor monitor;
    monitor.engine().notifier = [](const VellAlert&) {};

    // Byte counters are cumulative per connection: 10000/1000, then 12500/1400, then 12400/1500.
    // The totals expected below follow if the first look only sets a baseline, a connection first
    // seen later counts in full, and a drop counts as nothing. That gives in = 2500 + 700 = 3200
    // and out = 400 + 300 + 100 = 800.
    const auto first = [](qint64 in, qint64 out) {
        return flow(1, "Alpha", "203.0.113.1", 443, {.bytesIn = in, .bytesOut = out});
    };
    feed(monitor, store, t0, {first(10000, 1000)});
    feed(monitor, store, t0 + 3,
         {first(12500, 1400),
          flow(1, "Alpha", "203.0.113.2", 443, {.bytesIn = 700, .bytesOut = 300, .localPort = 50001})});
    const IngestReport third = feed(monitor, store, t0 + 6, {first(12400, 1500)});

    const QList<ConnRecord> rows = store.connections();
    qint64 in = 0;
    qint64 out = 0;
    for (const ConnRecord& row : rows) {
        in += row.bytesIn;
        out += row.bytesOut;
    }
    // The history sums must show only the increases traced above, not the raw counters.
    run.check(in == 3200 && out == 800,
              QStringLiteral("history adds only new bytes: 3200 in / 800 out (got %1 / %2)").arg(in).arg(out));
    qint64 minuteIn = 0;
    qint64 minuteOut = 0;
    // Sums one-minute buckets over 60 seconds either side of t0. The result must match the history
    // totals exactly.
    for (const TrafficPoint& point : store.traffic(t0 - 60, t0 + 60, 1)) {
        minuteIn += point.bytesIn;
        minuteOut += point.bytesOut;
    }
    run.check(minuteIn == 3200 && minuteOut == 800, QStringLiteral("traffic per minute matches the history"));
    const auto alpha = store.app(QStringLiteral("com.test.alpha"));
    run.check(alpha && alpha->bytesIn == 3200, QStringLiteral("app totals match"));
    const auto busy = std::find_if(rows.begin(), rows.end(),
                                   [](const ConnRecord& r) { return r.remoteIP == u"203.0.113.1"; });
    run.check(rows.size() == 2 && busy != rows.end() && busy->seenCount == 3,
              QStringLiteral("one history row per app + destination per day, seen 3 times"));
    // The third look adds 100 bytes out over 3 seconds, about 33.33 B/s. The graph holds one point
    // per look, so 3 points.
    run.check(third.bytesOut == 100 && monitor.graph().size() == 3 && std::abs(monitor.rateOut() - 100.0 / 3) < 0.01,
              QStringLiteral("live rate = bytes since last look \u00f7 seconds (100 B over 3 s)"));
    // Search by text: an address matches its one row, "alpha 443" matches both rows by app and
    // port, and an unknown word matches nothing.
    run.check(store.connections(QStringLiteral("203.0.113.2")).size() == 1 &&
                  store.connections(QStringLiteral("alpha 443")).size() == 2 &&
                  store.connections(QStringLiteral("nothing-here")).isEmpty(),
              QStringLiteral("history search by address, app + port"));

    // A TCP socket in Listen state on port 22 with wildcard addresses. It must show in listening()
    // but must not add a connection row, so the count stays at 2.
    FlowSample listening;
    listening.pid = 1;
    listening.process = QStringLiteral("Alpha");
    listening.proto = NetProto::tcp;
    listening.family = 4;
    listening.local = {QStringLiteral("*"), 22};
    listening.remote = {QStringLiteral("*"), std::nullopt};
    listening.state = QStringLiteral("Listen");
    feed(monitor, store, t0 + 9, {listening});
    const QList<ListeningSocket> sockets = monitor.listening();
    run.check(sockets.size() == 1 && sockets.first().port == 22 && sockets.first().exposed() &&
                  store.connections().size() == 2,
              QStringLiteral("listening sockets are listed separately and not recorded as connections"));
}

} // namespace

void alertTests(PMTestRun& run, const QString& folder)
{
    run.begin(QStringLiteral("New-app alert fires exactly once per app (learning first, then each new app once, also "
                             "after a relaunch)"));
    // Opening alerts.sqlite; a failure counts as one failed check and ends the group.
    const QString path = QDir(folder).filePath(QStringLiteral("alerts.sqlite"));
    const auto opened = openStore(path);
    if (!opened) {
        run.check(false, QStringLiteral("store opens"));
        return;
    }
    VellStore& store = *opened;
    QList<VellAlert> notified;
    QList<VellAlert> popups;
    NetMonitor first;
    // The first monitor collects notifications and pop-ups into lists so they can be counted, and
    // it reports notifications as always on.
    first.engine().notifier = [&notified](const VellAlert& a) { notified << a; };
    first.engine().notificationsOn = [] { return true; };
    first.engine().onAlert = [&popups](const VellAlert& a) { popups << a; };

    // On the very first look, the two apps already online are learned and raise no alerts.
    const QList<FlowSample> online{flow(1, "Alpha", Public::address, 443),
                                   flow(2, "Beta", "192.168.1.1", 53, {.proto = NetProto::udp})};
    IngestReport report = feed(first, store, t0, online);
    run.check(report.alerts.isEmpty() && report.learned == 2 && notified.isEmpty(),
              QStringLiteral("first look learns the 2 apps already online, no alerts"));
    const QList<VellAlert> noted = store.alerts(10, false);
    run.check(hasStatus(store, QStringLiteral("com.test.alpha"), AppStatus::learned) && noted.size() == 1 &&
                  noted.first().kind == AlertKind::info,
              QStringLiteral("they are \u201cAlready here\u201d; one information note"));

    if (VellMutation::active().contains(allowGammaEarly)) {
        Rule early = rule(0, gammaKey, QStringLiteral("*"), RuleAction::allow);
        early.appName = QStringLiteral("Gamma");
        tryWrite([&] { store.save(early); });
    }
    // Gamma appears next to the known apps three seconds later. This must give exactly one new-app
    // alert, one notification and one pop-up.
    report = feed(first, store, t0 + 3, online + QList<FlowSample>{flow(3, "Gamma", "203.0.113.7", 443)});
    run.check(report.alerts.size() == 1 && report.alerts.first().kind == AlertKind::newApp &&
                  report.alerts.first().appName == u"Gamma" && notified.size() == 1 && popups.size() == 1,
              QStringLiteral("a new app (Gamma) \u2192 1 alert, 1 pop-up, 1 notification"));
    // Gamma again, even to a second destination, gives no alert, because the new-app alert is per
    // app.
    report = feed(first, store, t0 + 6,
                  {flow(3, "Gamma", "203.0.113.7", 443, {.bytesIn = 5000}),
                   flow(3, "Gamma", "198.51.100.20", 80, {.localPort = 50001})});
    run.check(report.alerts.isEmpty(), QStringLiteral("Gamma again, even to a second destination \u2192 no new alert"));
    // Delta with three connections (two IPv4, one IPv6) in one look must still give a single
    // alert.
    report = feed(first, store, t0 + 9,
                  {flow(4, "Delta", "203.0.113.8", 443), flow(4, "Delta", "203.0.113.9", 443, {.localPort = 50002}),
                   flow(4, "Delta", "2001:db8:1::9", 443, {.localPort = 50003})});
    run.check(report.alerts.size() == 1,
              QStringLiteral("a new app with 3 connections in the same look \u2192 exactly 1 alert"));
    // An app that only talks to loopback must be neither announced nor stored.
    report = feed(first, store, t0 + 12, {flow(5, "Echo", "127.0.0.1", 8080)});
    run.check(report.alerts.isEmpty() && !store.app(QStringLiteral("com.test.echo")),
              QStringLiteral("an app talking only to this Mac (loopback) is not announced or recorded"));

    // A second VellStore is opened on the same file while the first is still open.
    const auto reopened = openStore(path);
    if (!reopened) {
        run.check(false, QStringLiteral("reopen"));
        return;
    }
    // The decisions of the next group act on the shared store, as the
    // alert row's buttons do.
    VellStore::setShared(reopened);
    NetMonitor second;
    second.engine().notifier = [&notified](const VellAlert& a) { notified << a; };
    second.engine().notificationsOn = [] { return true; };

    // The same app names come back with new process ids. They must be recognised by key from the
    // stored records, so there are no repeat alerts.
    report = feed(second, *reopened, t0 + 20,
                  {flow(30, "Gamma", "203.0.113.7", 443), flow(40, "Delta", "203.0.113.8", 443),
                   flow(10, "Alpha", Public::address, 443)});
    run.check(report.alerts.isEmpty(),
              QStringLiteral("after a relaunch (new process ids, reopened database) \u2192 still no repeat alerts"));
    // Counts the stored new-app alerts per app key. Alpha and Beta were learned, so they must not
    // appear; Delta and Gamma must each appear once.
    std::map<QString, int> counts;
    for (const VellAlert& alert : reopened->alerts(1000, false))
        if (alert.kind == AlertKind::newApp)
            ++counts[alert.appKey];
    run.check(counts == std::map<QString, int>{{deltaKey, 1}, {gammaKey, 1}},
              QStringLiteral("alerts in the database: exactly one per new app ") + countsText(counts));

    // Counts notifications from this point. Five new apps in one look must all be listed as
    // alerts, but only 3 may be notified.
    const qsizetype before = notified.size();
    QList<FlowSample> burst;
    for (int i = 0; i < 5; ++i)
        burst << flow(100 + i, QStringLiteral("Burst%1").arg(i), QStringLiteral("203.0.113.%1").arg(50 + i), 443);
    report = feed(second, *reopened, t0 + 23, burst);
    run.check(report.alerts.size() == 5 && notified.size() - before == 3,
              QStringLiteral("a burst of 5 new apps \u2192 5 alerts listed, only 3 notifications (no flood)"));

    // The Allow rule is saved before Foxtrot is first seen, so Foxtrot is stored as Allowed with
    // no alert.
    Rule foxtrot = rule(0, QStringLiteral("com.test.foxtrot"), QStringLiteral("*"), RuleAction::allow);
    foxtrot.appName = QStringLiteral("Foxtrot");
    tryWrite([&] { reopened->save(foxtrot); });
    report = feed(second, *reopened, t0 + 26, {flow(6, "Foxtrot", "203.0.113.60", 443)});
    run.check(report.alerts.isEmpty() && hasStatus(*reopened, QStringLiteral("com.test.foxtrot"), AppStatus::allowed),
              QStringLiteral("an app already covered by an Allow rule is recorded as Allowed, no alert"));

    // ruleAlertChecks needs the Gamma and Delta alerts made above. byteChecks uses a separate
    // database.
    ruleAlertChecks(run, second, *reopened);
    byteChecks(run, folder);
}

} // namespace VellSelfTest
