/*
 * Builds the sample behind the picture mode by writing host names, rules, decisions, a Security
 * Check and an address owner, and by feeding 150 generated looks through the shared NetMonitor so
 * traffic, history and alerts come from the monitor itself. sampleApps() is the fixed list of
 * apps; the Position enum indexes it, so the enum's order must match the list's order.
 * fillSample() runs the steps in a fixed order: names and rules, then the looks, then decisions
 * that search the alerts the ingested looks left in the store, then the Security Check and the
 * owner. Per-destination byte counters live across all looks, so every flow reports a running
 * total.
 */
#include "SelfTest/SnapshotSample.h"

#include "App/AppModel.h"
#include "Capture/ReverseDNS.h"
#include "Monitor/NetMonitor.h"
#include "Security/SecurityCheck.h"
#include "SelfTest/Fixtures.h"
#include "SelfTest/Render.h"
#include "SelfTest/StoreSupport.h"
#include "Shared/WallClock.h"
#include "Store/VellStore.h"

#include <QHash>

#include <cmath>
#include <utility>

namespace VellSnapshot {

namespace {

// The platform maker's four public addresses, all in its one /8 network.
const QString makerWeb = QStringLiteral("17.253.144.10");
const QString makerMail = QStringLiteral("17.42.251.41");
const QString makerMedia = QStringLiteral("17.253.25.201");
const QString makerPush = QStringLiteral("17.57.146.52");

const QString photoDomain = QStringLiteral("photoshare.example");

// Indexes sampleApps() and is the phase k in look(); each name must sit at the same place as its
// app in that list, e.g. music is 2 and cloudBackup is 5.
enum Position { safari, mail, music, messages, responder, cloudBackup, videoCall, printer, photoSync, updater, game };

SampleApp sampleApp(const QString& key, const QString& name, const QString& path, bool builtIn, qint32 pid,
                    QList<SampleDestination> destinations, int firstLook = 0)
{
    // The identity starts with no bundle identifier; firstLook defaults to 0, so such an app is
    // online from the first look.
    SampleApp app{{key, name, path, std::nullopt, builtIn}, pid, std::move(destinations), firstLook};
    // A key that is a path means the app has no bundle identifier.
    if (!key.startsWith(u'/'))
        app.identity.bundleID = key;
    return app;
}

void nameHosts(VellStore& store)
{
    static const QList<std::pair<QString, QString>> names{
        {makerWeb, QStringLiteral("www.apple.com")},
        {makerMail, QStringLiteral("p42-imap.mail.me.com")},
        {makerMedia, QStringLiteral("audio-ssl.itunes.apple.com")},
        {makerPush, QStringLiteral("17-courier.push.apple.com")},
        {QStringLiteral("203.0.113.20"), QStringLiteral("static.cdn.dailynews.example")},
        {QStringLiteral("198.51.100.40"), QStringLiteral("upload.cloudbackup.example")},
        {QStringLiteral("198.51.100.78"), QStringLiteral("meet.videocall.example")},
        {photoSyncAddress, QStringLiteral("sync.") + photoDomain},
        {QStringLiteral("192.168.1.1"), QStringLiteral("router.lan")},
        {QStringLiteral("192.168.1.30"), QStringLiteral("printer.lan")},
    };
    // Each address is named both in the store and in the reverse-DNS cache, so the two sources
    // give the same name.
    for (const auto& [ip, name] : names) {
        store.setHostName(ip, name);
        ReverseDNS::shared().preload(ip, name);
    }
}

void saveRules(VellStore& store, double now)
{
    // Rules take key and name from sampleApps(), so they point at the same identities the looks
    // report.
    const AppIdentity& safariApp = sampleApps()[safari].identity;
    const AppIdentity& photoApp = sampleApps()[photoSync].identity;
    const AppIdentity& backupApp = sampleApps()[cloudBackup].identity;
    const QString any = QStringLiteral("any");
    // Five rules with different kinds of match: an app, a wildcard host, an app with an address
    // and port, a bare port, and an app with an address range; the last has an empty note.
    QList<Rule> rules{
        {.appKey = safariApp.key,
         .appName = safariApp.name,
         .proto = any,
         .action = RuleAction::allow,
         .note = QStringLiteral("I use it every day"),
         .created = now},
        {.host = QStringLiteral("*.") + photoDomain,
         .proto = any,
         .action = RuleAction::alert,
         .note = QStringLiteral("Unknown photo service"),
         .created = now},
        {.appKey = photoApp.key,
         .appName = photoApp.name,
         .host = photoSyncAddress,
         .port = 8443,
         .proto = QStringLiteral("tcp"),
         .action = RuleAction::block,
         .note = QStringLiteral("Didn't install this on purpose"),
         .created = now},
        {.port = 22,
         .proto = QStringLiteral("tcp"),
         .action = RuleAction::alert,
         .note = QStringLiteral("Tell me about any SSH"),
         .created = now},
        {.appKey = backupApp.key,
         .appName = backupApp.name,
         .host = QStringLiteral("198.51.100.0/24"),
         .proto = any,
         .action = RuleAction::allow,
         .note = QString(),
         .created = now},
    };
    // Each save is wrapped on its own, so a failing rule is dropped and the later ones are still
    // written.
    for (Rule& rule : rules)
        VellSelfTest::tryWrite([&] { store.save(rule); });
}

// Running byte totals for one process and destination, kept across looks.
struct Counter {
    qint64 in = 0;
    qint64 out = 0;
};

// One look: every app online at look i with its destinations' running byte
// totals grown by a slow per-app wave, a sixfold inbound spike every
// seventeenth look, a steady stream into the music app and an upload burst
// from the backup app.
NetSnapshot look(int i, double time, QHash<QString, Counter>& counters, NetMonitor::Identities& identities)
{
    NetSnapshot snapshot(time);
    const auto& apps = sampleApps();
    for (qsizetype k = 0; k < apps.size(); ++k) {
        const SampleApp& app = apps[k];
        // Apps with a later firstLook (photo sync at 40, updater at 90, game at 120) are absent
        // until then, so they first show up partway through the history.
        if (i < app.firstLook)
            continue;
        // The identity is registered under the same process key the app's flows in this look
        // carry.
        const QString processKey = NetMonitor::processKey(app.pid, app.identity.name);
        identities.insert(processKey, app.identity);
        // w swings between 0 and 1, shifted by the app's position k; e.g. Safari (k = 0) at i = 0
        // gets w = 0.5·sin(0) + 0.5 = 0.5.
        const double w = 0.5 * std::sin(double(i) / 9.0 + double(k)) + 0.5;
        const double spike = i % 17 == 0 ? 6 : 1;
        for (qsizetype j = 0; j < app.destinations.size(); ++j) {
            const SampleDestination& to = app.destinations[j];
            // Inbound growth: for Safari at i = 0 the spike is 6 (0 % 17 is 0), so 6 × 0.5 ×
            // 20,000 = 60,000 bytes; Music adds w × 260,000 on every look, which gives its steady
            // stream.
            const double grownIn = spike * (w * (20'000 + 9'000 * double(k)) + (k == music ? w * 260'000 : 0));
            // Outbound growth rises with the destination index j (Safari at i = 0: 2,000 for j =
            // 0, 2,750 for j = 1); Cloud Backup adds w × 9,000,000 for looks 60 through 85
            // inclusive, 26 looks.
            const double grownOut = w * (4'000 + 1'500 * double(j)) +
                                    (k == cloudBackup && i >= 60 && i <= 85 ? w * 9'000'000 : 0);
            // Keyed by process key and address, so two destinations of one app keep separate
            // totals while one destination keeps growing from look to look.
            Counter& counter = counters[processKey + u'|' + to.address];
            // Each growth is never negative, so the totals never decrease from one look to the
            // next.
            counter.in += qint64(grownIn);
            counter.out += qint64(grownOut);
            // Local ports are 50,000 + pid + j, e.g. 50,501 for Safari's first destination.
            snapshot.flows.append(VellSelfTest::flow(app.pid, app.identity.name, to.address, to.port,
                                                     {.proto = to.proto,
                                                      .bytesIn = counter.in,
                                                      .bytesOut = counter.out,
                                                      .localPort = 50'000 + app.pid + j}));
        }
    }
    return snapshot;
}

// The newest look also shows two apps accepting connections.
void addListeners(NetSnapshot& snapshot, NetMonitor::Identities& identities)
{
    const auto& apps = sampleApps();
    // Music listens on 3689 and Cloud Backup on 17500.
    for (const auto& [k, port] : {std::pair{music, 3689}, std::pair{cloudBackup, 17500}}) {
        const AppIdentity& app = apps[k].identity;
        FlowSample socket;
        socket.proto = NetProto::tcp;
        socket.family = 4;
        socket.local = {QStringLiteral("*"), port};
        // A listening socket has no peer: wildcard address and no port.
        socket.remote = {QStringLiteral("*"), std::nullopt};
        socket.state = QStringLiteral("Listen");
        // 9,000 + 3689 % 100 = 9,089 for Music and 9,000 + 17500 % 100 = 9,000 for Cloud Backup;
        // these differ from the apps' flow pids, so the listeners get process keys of their own.
        socket.pid = 9'000 + port % 100;
        socket.process = app.name;
        snapshot.flows.append(socket);
        identities.insert(NetMonitor::processKey(socket.pid, app.name), app);
    }
}

void feedLooks(VellStore& store, double start)
{
    NetMonitor& monitor = NetMonitor::shared();
    // The engine's notifier is replaced by one that does nothing, so alerts raised during ingest
    // trigger no notification.
    monitor.engine().notifier = [](const VellAlert&) {};
    QHash<QString, Counter> counters;
    // Counters are shared by all looks, but identities are fresh for each look and hold only the
    // apps online in it.
    for (int i = 0; i < sampleLooks; ++i) {
        NetMonitor::Identities identities;
        // Look i is stamped start + 120·i; with start five hours before now, look 149 lands two
        // minutes before now.
        NetSnapshot snapshot = look(i, start + lookSpacing * i, counters, identities);
        // Listeners are added only to the last look, so only the newest snapshot shows them.
        if (i == sampleLooks - 1)
            addListeners(snapshot, identities);
        monitor.ingest(snapshot, identities, store);
    }
}

// The newest of the 50 newest alerts that is a new-app alert of the app the
// test accepts, if any.
std::optional<VellAlert> newAppAlert(const VellStore& store, const std::function<bool(const QString& key)>& app)
{
    // Returns the first match among the 50 alerts the store returns; nullopt when none matches,
    // and the caller then skips that decision.
    for (const VellAlert& alert : store.alerts(50, false))
        if (alert.kind == AlertKind::newApp && app(alert.appKey))
            return alert;
    return std::nullopt;
}

void decide(VellStore& store)
{
    // The game is matched by its full key; the updater's key is a path with no bundle identifier,
    // so it is matched by its ending.
    const QString game = sampleApps()[Position::game].identity.key;
    // A failed decision is dropped like any fixture write.
    if (const auto alert = newAppAlert(store, [&](const QString& key) { return key == game; }))
        VellSelfTest::tryWrite([&] { store.decide(*alert, true); });
    if (const auto alert = newAppAlert(store, [](const QString& key) { return key.endsWith(u"updater-agent"); }))
        VellSelfTest::tryWrite([&] { store.decide(*alert, false); });
}

SecurityInputs securityInputs()
{
    // Texts and maps in the order SecurityInputs takes them; some settings are on (firewall,
    // stealth, integrity protection) and some off (FileVault, automatic OS updates), with screen
    // sharing enabled, so the result is mixed.
    return {
        QStringLiteral("Firewall is enabled. (State = 1)\n"),
        QStringLiteral("Firewall stealth mode is on\n"),
        QStringLiteral("Firewall has block all state set to disabled.\n"),
        QStringLiteral("Automatically allow built-in signed software ENABLED.\n"
                       "Automatically allow downloaded signed software DISABLED.\n"),
        QStringLiteral("FileVault is Off.\n"),
        QStringLiteral("assessments enabled\n"),
        QStringLiteral("System Integrity Protection status: enabled.\n"),
        QStringLiteral("disabled services = {\n"
                       "\t\t\"com.openssh.sshd\" => disabled\n"
                       "\t\t\"com.apple.screensharing\" => enabled\n"
                       "\t\t\"com.apple.smbd\" => disabled\n"
                       "\t}\n"),
        QStringLiteral("_share_printers=0\n"),
        QVariantMap{{QStringLiteral("AutomaticCheckEnabled"), 1},
                    {QStringLiteral("AutomaticDownload"), 1},
                    {QStringLiteral("CriticalUpdateInstall"), 1},
                    {QStringLiteral("AutomaticallyInstallMacOSUpdates"), 0}},
        QVariantMap{{QStringLiteral("AutoUpdate"), 1}},
        QVariantMap{{QStringLiteral("NAT"), QVariantMap{{QStringLiteral("Enabled"), 0}}}},
    };
}

// The Security Check reaches the model the way a real one does, through its
// reader.
void showSecurity()
{
    // The paths, each paired with a flag, form the firewall app list shown beside the evaluated
    // result.
    VellSelfTest::RenderCheck::showSecurity({
        SecurityCheck::evaluate(securityInputs()),
        {{QStringLiteral("/Applications/Video Call.app"), true},
         {QStringLiteral("/System/Applications/Music.app"), true},
         {QStringLiteral("/Applications/Printer Utility.app"), false},
         {QStringLiteral("/usr/sbin/smbd"), false}},
    });
}

// The owner of the maker's web address, as a registry lookup keeps it: in
// the store, and in the model once asked for.
void showOwner(VellStore& store, double now)
{
    store.saveOwner({.name = QStringLiteral("APPLE-WWNET"),
                     .org = QStringLiteral("Apple Inc."),
                     .country = QStringLiteral("US"),
                     .start = QStringLiteral("17.0.0.0"),
                     .end = QStringLiteral("17.255.255.255"),
                     .registry = QStringLiteral("rdap.arin.net"),
                     .fetched = now});
    AppModel::shared().lookUpOwner(makerWeb);
}

} // namespace

const QList<SampleApp>& sampleApps()
{
    using P = NetProto;
    // Built once on the first call and kept for the process; its order is what Position names.
    static const QList<SampleApp> apps{
        sampleApp("com.apple.Safari", "Safari", "/Applications/Safari.app", true, 501,
                  {{makerWeb, 443, P::tcp}, {"203.0.113.20", 443, P::quic}, {"2001:db8:20::8", 443, P::tcp}}),
        sampleApp("com.apple.mail", "Mail", "/System/Applications/Mail.app", true, 502, {{makerMail, 993, P::tcp}}),
        sampleApp("com.apple.Music", "Music", "/System/Applications/Music.app", true, 503, {{makerMedia, 443, P::tcp}}),
        sampleApp("com.apple.MobileSMS", "Messages", "/System/Applications/Messages.app", true, 504,
                  {{makerPush, 5223, P::tcp}}),
        sampleApp("/usr/sbin/mDNSResponder", "mDNSResponder", "/usr/sbin/mDNSResponder", true, 283,
                  {{"192.168.1.1", 53, P::udp}, {"224.0.0.251", 5353, P::udp}}),
        sampleApp("com.example.cloudbackup", "Cloud Backup", "/Applications/Cloud Backup.app", false, 610,
                  {{"198.51.100.40", 443, P::tcp}}),
        sampleApp("com.example.videocall", "Video Call", "/Applications/Video Call.app", false, 611,
                  {{"198.51.100.77", 3478, P::udp}, {"198.51.100.78", 443, P::tcp}}),
        sampleApp("com.example.printerutility", "Printer Utility", "/Applications/Printer Utility.app", false, 612,
                  {{"192.168.1.30", 631, P::tcp}}),
        sampleApp("com.example.photosync.helper", photoSyncName, "/Users/Shared/.sync/Photo Sync Helper.app", false,
                  700, {{photoSyncAddress, 8443, P::tcp}}, 40),
        sampleApp("/Library/Application Support/Example/updater-agent", "updater-agent",
                  "/Library/Application Support/Example/updater-agent", false, 701, {{"192.0.2.200", 443, P::tcp}}, 90),
        sampleApp("com.example.gamelauncher", "Game Launcher", "/Applications/Game Launcher.app", false, 702,
                  {{"2001:db8:77::3", 443, P::quic}}, 120),
    };
    return apps;
}

void fillSample(VellStore& store)
{
    // One now serves the rules, the look start and the owner, so the last look sits exactly two
    // minutes before the rules' creation time.
    const double now = WallClock::now();
    nameHosts(store);
    saveRules(store, now);
    // Looks start 150 × 120 = 18,000 seconds before now.
    feedLooks(store, now - sampleLooks * lookSpacing);
    // Decisions need the alerts that ingest left in the store, so this runs after feedLooks.
    decide(store);
    showSecurity();
    showOwner(store, now);
}

} // namespace VellSnapshot
