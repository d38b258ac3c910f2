/*
 * Checks the history auto-clean at its exact boundaries for keep periods of 30, 90 and 365 days,
 * then for 0 days, labelled Forever. Each period gets a fresh store that `fill` loads with rows
 * just before, at and after the cut-off, plus an app, a rule and an alert far older than any
 * cut-off. Pruning runs twice: the first run must remove exactly the older rows, the second
 * nothing. `prune` turns a VellError into nullopt, so a failing prune fails every check that reads
 * its result.
 */
#include "SelfTest/Fixtures.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/StoreSupport.h"
#include "Store/VellStore.h"

namespace VellSelfTest {

namespace {

// Seconds in a day, so `days * day` turns a keep period into seconds.
constexpr double day = 86'400;
const QString appKey = QStringLiteral("com.test.a");

// One connection to `remote` port 443 for the one test app, last seen at `lastSeen`; only that
// time differs between the rows `fill` writes.
void history(VellStore& store, const QString& remote, double lastSeen)
{
    tryWrite([&] {
        store.recordConnection(appKey, NetProto::tcp, {remote, 443}, std::nullopt, QString(), QString(), lastSeen, 1,
                               1);
    });
}

// One day store: history and traffic on both sides of the cut-off, and an
// app, a rule and an alert far older than it.
void fill(VellStore& store, double now, double cutoff)
{
    // Four rows at cut-off minus 1 s, the cut-off, cut-off plus 1 s and now; only the first is
    // older than the cut-off.
    history(store, QStringLiteral("203.0.113.1"), cutoff - 1);
    history(store, QStringLiteral("203.0.113.2"), cutoff);
    history(store, QStringLiteral("203.0.113.3"), cutoff + 1);
    history(store, QStringLiteral("203.0.113.4"), now);
    // Three traffic minutes at cut-off minus 60 s, the cut-off and now; the check below expects
    // pruning to remove one and keep two.
    for (const double at : {cutoff - 60, cutoff, now})
        tryWrite([&] { store.addTraffic(at, 5, 5); });
    // 400 days back is older than even the 365-day cut-off, so these would be removed if pruning
    // reached apps, rules or alerts.
    tryWrite([&] { store.insertApp(ident(QStringLiteral("Keeper")), AppStatus::allowed, now - 400 * day); });
    Rule rule;
    rule.host = QStringLiteral("printer.lan");
    tryWrite([&] { store.save(rule); });
    VellAlert alert;
    alert.kind = AlertKind::info;
    alert.title = QStringLiteral("old note");
    alert.time = now - 400 * day;
    tryWrite([&] { store.addAlert(alert); });
}

// A prune that throws VellError comes back as nullopt, which every check tests before reading the
// counts.
std::optional<VellStore::Pruned> prune(VellStore& store, int days, double now)
{
    try {
        return store.prune(days, now);
    } catch (const VellError&) {
        return std::nullopt;
    }
}

} // namespace

void retentionTests(PMTestRun& run, const QString& folder)
{
    run.begin(QStringLiteral("History auto-clean: 30 days, 90 days, 1 year, forever \u2014 exact boundaries"));
    const double now = t0;
    for (const int days : {30, 90, 365}) {
        // A separate file for each period, so rows from one period never meet another's cut-off;
        // without a store the group ends here.
        const auto store = groupStore(run, folder, QStringLiteral("retention-%1.sqlite").arg(days));
        if (!store)
            return;
        // For 30 days: 30 × 86,400 = 2,592,000 seconds before `now`.
        const double cutoff = now - days * day;
        fill(*store, now, cutoff);
        const QString d = QString::number(days);

        const auto first = prune(*store, days, now);
        QSet<QString> left;
        for (const ConnRecord& row : store->connections())
            left.insert(row.remoteIP);
        // Exactly one connection must be reported removed, and the remaining addresses must be the
        // .2, .3 and .4 rows.
        run.check(first && first->connections == 1 &&
                      left == QSet<QString>{"203.0.113.2", "203.0.113.3", "203.0.113.4"},
                  d + QStringLiteral(" days: a row 1 second older than the cut-off is removed; one exactly at the "
                                     "cut-off is kept"));
        // The range reaches to now + 60 so the minute at `now` is inside it; two minutes must
        // remain out of the three written.
        run.check(first && first->minutes == 1 && store->traffic(distantPast, now + 60, 1).size() == 2,
                  d + QStringLiteral(" days: the traffic minute before the cut-off is removed, the minute containing "
                                     "it is kept"));
        run.check(store->appCount() == 1 && store->rules().size() == 1 && store->alerts(10, false).size() == 1,
                  d + QStringLiteral(" days: apps, rules and alerts are never removed"));
        // The second run must return a Pruned equal to a default-built one, so any nonzero count
        // fails.
        const auto second = prune(*store, days, now);
        run.check(second && *second == VellStore::Pruned{},
                  d + QStringLiteral(" days: running it again removes nothing more"));
    }

    const auto forever = groupStore(run, folder, QStringLiteral("retention-forever.sqlite"));
    if (!forever)
        return;
    // 5000 days back (about 13.7 years); with 0 days the prune must report no connections removed
    // and the row must remain.
    history(*forever, QStringLiteral("203.0.113.9"), now - 5000 * day);
    const auto kept = prune(*forever, 0, now);
    run.check(kept && kept->connections == 0 && forever->connectionCount() == 1,
              QStringLiteral("Forever: nothing is ever removed (even 13-year-old history)"));
}

} // namespace VellSelfTest
