/*
 * Implements the MonitoringTest fixture. SetUp points the shared store at the fixture's temporary
 * database and swaps the security reader, owner lookup, reveal and opener hooks for ones that
 * record calls or fail the test. TearDown waits for any running check and restores the real hooks.
 * flow and listener build synthetic samples, look wraps them in a snapshot with identities from
 * identity and ingests it, and scenario combines these with saved rules, host names and an owner
 * to build a full data set. liveID then finds rows among the monitor's live connections.
 */
#include "MonitoringFixture.h"

#include "Base/Opener.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

void MonitoringTest::SetUp()
{
    VellRuntime::setTesting(true);
    VellStore::setShared(store);
    AppModel::securityReader = [] { return AppModel::SecurityReading{securityItems(), {}}; };
    // Records the address and keeps the completion without calling it, so each test decides when,
    // and with what, an owner lookup answers.
    AppModel::ownerFetch = [this](const QString& ip, OwnerLookup::Completion done) {
        ownerRequests.append(ip);
        pendingOwners.append(std::move(done));
    };
    AppModel::reveal = [this](const QStringList& paths) { revealed.append(paths); };
    // Nothing these screens do opens a file, a link or a settings pane.
    Opener::open = [](const QUrl& url) {
        ADD_FAILURE() << "opened " << url.toString().toStdString();
        return false;
    };
    // Ignores the pid and path: every process gets identity(name).
    monitor.identify = [](qint32, const QString& name, const QString&) { return identity(name); };
}

void MonitoringTest::TearDown()
{
    (void)QTest::qWaitFor([&] { return !model.checkingSecurity(); }, 60000);
    VellStore::setShared(nullptr);
    AppModel::securityReader = [] { return AppModel::readSecurity(); };
    AppModel::ownerFetch = OwnerLookup::fetch;
    AppModel::reveal = Reveal::inFileManager;
    Opener::open = Opener::openWithDesktop;
    VellRuntime::setTesting(false);
}

// Four names map to fixed identities, and only mDNSResponder and timed get true as the last field.
// Any other name gets "com.example." plus its lowercased name in both the first and fourth fields,
// and the path /Applications/<name>.app; for example, "Zoom" gives com.example.zoom.
AppIdentity MonitoringTest::identity(const QString& process)
{
    // Built-in programs and bare programs have no bundle; the rest are apps.
    if (process == u"mDNSResponder")
        return {"/usr/sbin/mDNSResponder", process, "/usr/sbin/mDNSResponder", std::nullopt, true};
    if (process == u"timed")
        return {"/usr/libexec/timed", process, "/usr/libexec/timed", std::nullopt, true};
    if (process == u"curl")
        return {"/opt/homebrew/bin/curl", process, "/opt/homebrew/bin/curl", std::nullopt, false};
    if (process == u"postgres")
        return {"proc:postgres", process, QString(), std::nullopt, false};
    const QString id = "com.example." + process.toLower();
    return {id, process, "/Applications/" + process + ".app", id, false};
}

FlowSample MonitoringTest::flow(const QString& process, const QString& remote, std::optional<qint64> port,
                                NetProto proto, qint64 bytesIn, qint64 bytesOut)
{
    FlowSample f;
    f.proto = proto;
    // A colon in the remote marks IPv6 (family 6), and the local address is chosen to match the
    // family.
    f.family = remote.contains(u':') ? 6 : 4;
    f.local = {f.family == 6 ? QStringLiteral("2a02:a46f::2") : QStringLiteral("192.168.1.20"),
               49152 + qint64(qHash(process + remote) % 10000)};
    f.remote = {remote, port};
    f.iface = QStringLiteral("en0");
    // Only TCP flows carry a state; UDP and QUIC flows leave it empty.
    f.state = proto == NetProto::tcp ? QStringLiteral("Established") : QString();
    f.bytesIn = bytesIn;
    f.bytesOut = bytesOut;
    // The pid comes from the process name alone, in 400..3399, so all flows of one process share
    // the pid that processKey pairs with the name.
    f.pid = qint32(400 + qHash(process) % 3000);
    f.process = process;
    return f;
}

FlowSample MonitoringTest::listener(const QString& process, const QString& local, qint64 port, NetProto proto)
{
    // Starts from a connected flow with remote "*", no port and zero bytes, then replaces the
    // family and local endpoint from the listening address.
    FlowSample f = flow(process, QStringLiteral("*"), std::nullopt, proto, 0, 0);
    f.family = local.contains(u':') ? 6 : 4;
    f.local = {local, port};
    f.state = proto == NetProto::tcp ? QStringLiteral("Listen") : QString();
    return f;
}

void MonitoringTest::look(double time, const QList<FlowSample>& flows)
{
    look(monitor, time, flows);
}

void MonitoringTest::look(NetMonitor& target, double time, const QList<FlowSample>& flows)
{
    NetSnapshot snapshot(time);
    snapshot.flows = flows;
    // The connection tool, which reports byte counters (so rates and history
    // bytes are real).
    snapshot.source = QStringLiteral("nettop");
    NetMonitor::Identities ids;
    // Each flow's process key gets its identity, and these identities are handed to ingest
    // alongside the snapshot and the store.
    for (const FlowSample& f : flows)
        ids.insert(NetMonitor::processKey(f.pid, f.process), identity(f.process));
    target.ingest(snapshot, ids, *store);
}

namespace {

// One scenario connection with its average byte rates and whether it appears from the very first
// look.
struct Talker {
    QString process;
    QString remote;
    std::optional<qint64> port;
    NetProto proto;
    double in; // bytes per second, on average
    double out;
    bool early; // online when monitoring began
};

const QList<Talker>& talkers()
{
    // Twelve connections: the six marked early belong to five apps, since Safari has two.
    // Dropbox's zero rates keep its byte counts at zero.
    static const QList<Talker> list{
        {"Mail", "17.57.146.20", 993, NetProto::tcp, 42000, 3100, true},
        {"Safari", "151.101.1.140", 443, NetProto::tcp, 180000, 9000, true},
        {"Safari", "2a00:1450:4001:82b::200e", 443, NetProto::tcp, 64000, 4000, true},
        {"Finder", "192.168.1.40", 445, NetProto::tcp, 23000, 61000, true},
        {"mDNSResponder", "224.0.0.251", 5353, NetProto::udp, 300, 300, true},
        {"timed", "17.253.14.125", 123, NetProto::udp, 90, 90, true},
        {"Zoom", "170.114.10.85", 8801, NetProto::udp, 95000, 88000, false},
        {"Slack", "3.120.4.10", 443, NetProto::tcp, 5200, 1900, false},
        {"curl", "93.184.216.34", 80, NetProto::tcp, 12000, 400, false},
        {"Spotify", "35.186.224.25", 4070, NetProto::tcp, 30000, 800, false},
        {"Dropbox", "162.125.19.131", 443, NetProto::quic, 0, 0, false},
        {"postgres", "127.0.0.1", 5432, NetProto::tcp, 8000, 8000, false},
    };
    return list;
}

} // namespace

void MonitoringTest::scenario()
{
    scenario(monitor, model);
}

void MonitoringTest::scenario(NetMonitor& target, AppModel& actor)
{
    Rule allowMail;
    allowMail.appKey = identity("Mail").key;
    allowMail.appName = "Mail";
    allowMail.action = RuleAction::allow;
    store->save(allowMail);
    Rule alertZoom;
    alertZoom.appKey = identity("Zoom").key;
    alertZoom.appName = "Zoom";
    alertZoom.action = RuleAction::alert;
    store->save(alertZoom);
    Rule blockCurl;
    blockCurl.appKey = identity("curl").key;
    blockCurl.appName = "curl";
    blockCurl.host = "93.184.216.34";
    blockCurl.port = 80;
    blockCurl.proto = "tcp";
    blockCurl.action = RuleAction::block;
    store->save(blockCurl);

    store->setHostName("17.57.146.20", "p42-imap.mail.example.com");
    store->setHostName("151.101.1.140", "news.example.org");
    store->setHostName("192.168.1.40", "nas.local");
    store->setHostName("3.120.4.10", "wss-primary.slack.example");

    OwnerInfo apple;
    apple.name = "EXAMPLE-NET-17";
    apple.org = "Example Mail Provider";
    apple.country = "US";
    apple.start = "17.0.0.0";
    apple.end = "17.255.255.255";
    apple.registry = "rdap.arin.net";
    // The owner is recorded as fetched one day before the fixed now.
    apple.fetched = now - 86400;
    store->saveOwner(apple);

    const QList<FlowSample> listening{
        listener("postgres", "127.0.0.1", 5432, NetProto::tcp), listener("ControlCenter", "*", 7000, NetProto::tcp),
        listener("ControlCenter", "*", 5000, NetProto::tcp),    listener("Dropbox", "*", 17500, NetProto::tcp),
        listener("Spotify", "*", 57621, NetProto::udp),         listener("rapportd", "::1", 49152, NetProto::tcp),
    };

    // Forty looks three seconds apart: the early apps first alone, then
    // everyone, with traffic that rises and falls.
    const int looks = 40;
    // Running byte totals per talker index, because each flow reports cumulative counts rather
    // than per-look amounts.
    QHash<int, std::pair<double, double>> totals;
    for (int i = 0; i < looks; ++i) {
        // Look i happens at now - (40 - i) * 3, so the first is at now - 120 and the last at now -
        // 3.
        const double time = now - (looks - i) * 3.0;
        QList<FlowSample> flows = listening;
        for (int t = 0; t < talkers().size(); ++t) {
            const Talker& talker = talkers()[t];
            // Talkers that are not early skip looks 0 and 1 and first appear at now - 114.
            if (!talker.early && i < 2)
                continue;
            // wave ranges from 0.2 to 1.8 and is shifted per talker by 3 * t. Outgoing traffic
            // uses 2 - wave, so it falls as incoming rises. For example, Mail at i = 0 has wave 1
            // and adds 126000 bytes in and 9300 bytes out.
            const double wave = 1 + 0.8 * std::sin((i + 3 * t) / 4.0);
            auto& [in, out] = totals[t];
            in += 3 * talker.in * wave;
            out += 3 * talker.out * (2 - wave);
            flows.append(flow(talker.process, talker.remote, talker.port, talker.proto, qint64(in), qint64(out)));
        }
        look(target, time, flows);
    }

    // Every status: two allowed, one suspicious, the rest new or already here.
    const auto app = [this](const QString& process) { return store->app(identity(process).key).value(); };
    actor.setAppStatus(app("Slack"), AppStatus::allowed);
    actor.setAppStatus(app("Dropbox"), AppStatus::allowed);
    actor.setAppStatus(app("curl"), AppStatus::suspicious);
    // Clears any message, then runs a check with the stubbed reader and waits up to 30 s for it to
    // end.
    actor.setMessage(std::nullopt);
    actor.refreshSecurity();
    EXPECT_TRUE(QTest::qWaitFor([&actor] { return !actor.checkingSecurity(); }, 30000));
}

QString MonitoringTest::liveID(const QString& process, const QString& remote) const
{
    return liveID(monitor, process, remote);
}

QString MonitoringTest::liveID(const NetMonitor& target, const QString& process, const QString& remote)
{
    // Returns the first live row whose process and remote address both match; otherwise it records
    // a test failure and returns an empty id.
    for (const LiveConnection& row : target.live()) {
        if (row.flow.process == process && row.flow.remote.address == remote)
            return row.id;
    }
    ADD_FAILURE() << "no live row for " << process.toStdString();
    return {};
}

QList<SecurityItem> MonitoringTest::securityItems()
{
    const auto item = [](const QString& id, const QString& title, CheckStatus status, const QString& state,
                         bool counts) {
        SecurityItem i;
        i.id = id;
        i.title = title;
        i.status = status;
        i.state = state;
        i.counts = counts;
        return i;
    };
    // Eleven items, of which nine have counts set to true.
    return {
        item("firewall", "macOS Firewall", CheckStatus::good, "On", true),
        item("stealth", "Stealth mode", CheckStatus::warning, "Off", true),
        item("blockall", "Block all incoming", CheckStatus::info, "Off", false),
        item("filevault", "FileVault disk encryption", CheckStatus::good, "On", true),
        item("gatekeeper", "Gatekeeper", CheckStatus::good, "App Store and identified developers", true),
        item("sip", "System Integrity Protection", CheckStatus::good, "On", true),
        item("updates", "Automatic updates", CheckStatus::bad, "Off", true),
        item("remotelogin", "Remote Login (SSH)", CheckStatus::good, "Off", true),
        item("sharing", "Sharing services", CheckStatus::info, "None on", false),
        item("screensharing", "Screen Sharing", CheckStatus::good, "Off", true),
        item("filesharing", "File Sharing", CheckStatus::good, "Off", true),
    };
}
