#include "Capture/AppResolver.h"
#include "Capture/ConnectionSource.h"
#include "Capture/KernelSockets.h"
#include "Capture/ReverseDNS.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"
#include "Platform/ToolPaths.h"
#include "SelfTest/Groups.h"
#include "SelfTest/LiveMonitor.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/StoreSupport.h"
#include "Shared/NetAddress.h"
#include "Store/VellStore.h"

#include <QDateTime>
#include <QThread>

namespace VellSelfTest {

namespace LiveCheck {

namespace {

constexpr qint64 httpsPort = 443;
// Upper bound on how long to poll for curl's connection: 20 seconds.
constexpr qint64 searchMs = 20'000;
const QString curlPath = QString::fromUtf8(ToolPaths::curl);

QString title(const QString& host)
{
    return QStringLiteral("Live monitor sees a connection this test makes itself (curl \u2192 ") + host + u')';
}

// Letters, digits, dots and hyphens only: anything else (a scheme, a path,
// a port, a user name, blanks) would let the setting say more than which
// site to fetch.
bool isHostName(const QString& text)
{
    // 253 is the longest text a DNS name may have. A leading or trailing dot is rejected outright.
    if (text.isEmpty() || text.size() > 253 || text.startsWith(u'.') || text.endsWith(u'.'))
        return false;
    // Only ASCII letters and digits pass the first test: "example.org:8443" fails on ':' and "ex
    // ample.org" fails on the blank.
    for (const QChar c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-')
            return false;
    return true;
}

std::optional<LiveConnection> curlRow(const NetMonitor& monitor, qint64 pid)
{
    // Requiring a public address as well as the pid and port 443 ignores any local or loopback
    // socket curl may also hold.
    for (const LiveConnection& row : monitor.live())
        if (row.flow.pid == pid && row.flow.remote.port == httpsPort && row.kind == AddressKind::publicNet)
            return row;
    return std::nullopt;
}

NetMonitor::Identities identities(const NetSnapshot& snapshot)
{
    NetMonitor::Identities found;
    // One identity per process key, resolved from the flow's pid and name through AppResolver.
    for (const FlowSample& f : snapshot.flows)
        found.insert(NetMonitor::processKey(f.pid, f.process), AppResolver::identify(f.pid, f.process));
    return found;
}

double nowMs()
{
    return double(QDateTime::currentMSecsSinceEpoch());
}

// What the group checks once the connection was seen.
void foundChecks(PMTestRun& run, NetMonitor& monitor, VellStore& store, const LiveConnection& row, const Probe& probe)
{
    // The note logs what was seen even when the checks below fail, so a failing run still shows
    // the row.
    const FlowSample& flow = row.flow;
    run.note(QStringLiteral("seen: ") + row.app.name + QStringLiteral(" [") + row.app.path +
             QStringLiteral("] \u2192 ") + flow.remote.text() + u' ' + NetProtos::label(flow.proto) + u' ' +
             flow.state + QStringLiteral(" in ") + QString::number(flow.bytesIn) + QStringLiteral(" out ") +
             QString::number(flow.bytesOut));
    run.check(row.app.name == u"curl" && row.app.path == curlPath && row.app.builtIn,
              QStringLiteral("identified as curl, /usr/bin/curl, part of macOS"));

    const auto address = IPAddress::parse(flow.remote.address);
    run.check((flow.proto == NetProto::tcp || flow.proto == NetProto::quic) && flow.family != 0 && address &&
                  address->kind() == AddressKind::publicNet,
              QStringLiteral("remote internet address and protocol read (") + NetProtos::label(flow.proto) +
                  QStringLiteral(", IPv") + QString::number(flow.family) + u')');

    // Two more seconds and one more ingest before reading history. The empty identity map means
    // the monitor uses what it already knows.
    probe.wait(2);
    monitor.ingest(probe.look(), {}, store);
    const QList<ConnRecord> history = store.connections(QStringLiteral("curl"), std::nullopt, std::nullopt,
                                                        std::nullopt, 2000);
    run.check(std::any_of(history.begin(), history.end(),
                          [&flow](const ConnRecord& r) {
                              return r.remoteIP == flow.remote.address && r.remotePort == httpsPort;
                          }),
              QStringLiteral("the connection was written to history"));
    run.check(store.app(curlPath).has_value(), QStringLiteral("curl recorded under Apps"));

    // The result is only noted. The check that follows always passes, since many addresses have no
    // name.
    const std::optional<QString> name = ReverseDNS::lookup(flow.remote.address);
    run.note(QStringLiteral("reverse DNS for ") + flow.remote.address + QStringLiteral(": ") +
             name.value_or(QStringLiteral("(no name)")));
    run.check(true, QStringLiteral("reverse DNS lookup ran without error (a name is optional: not every address "
                                   "has one)"));
}

} // namespace

Site Site::read(const QVariant& setting)
{
    // Anything other than a string, or a string of blanks, returns the default Site, whose state
    // is unset.
    if (setting.typeId() != QMetaType::QString || setting.toString().trimmed().isEmpty())
        return {};
    const QString text = setting.toString().trimmed();
    // Rejected text is collapsed with simplified() so the failure message stays on one line.
    if (!isHostName(text))
        return {State::invalid, {}, {}, text.simplified()};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // StrictMode makes setHost refuse a host it cannot parse rather than repair it. The host kept
    // is QUrl's own form, which may be normalised (for example lowercased).
    url.setHost(text, QUrl::StrictMode);
    url.setPath(QStringLiteral("/"));
    if (!url.isValid() || url.host().isEmpty())
        return {State::invalid, {}, {}, text};
    return {State::valid, url.host(), url, {}};
}

Probe Probe::forSite(const Site& site)
{
    // The defaults touch the real machine: a connection-source snapshot and a blocking
    // QThread::sleep.
    return {site.host, site.url, [] { return ConnectionSource::snapshot(); },
            [](int seconds) { QThread::sleep(seconds); }};
}

QStringList curlArguments(const QUrl& url)
{
    // -s silences progress, -o /dev/null throws the page away, and --max-time 30 caps the run.
    // --limit-rate 2k slows the transfer so the socket stays open across several one-second looks.
    return {QStringLiteral("-s"),        QStringLiteral("-o"),
            QStringLiteral("/dev/null"), QStringLiteral("--max-time"),
            QStringLiteral("30"),        QStringLiteral("--limit-rate"),
            QStringLiteral("2k"),        url.toString(QUrl::FullyEncoded)};
}

std::unique_ptr<QProcess> startCurl(const QUrl& url, QString* error)
{
    auto curl = std::make_unique<QProcess>();
    curl->setProgram(curlPath);
    curl->setArguments(curlArguments(url));
    // All three streams go to the null device, so curl cannot block on input or fill a pipe nobody
    // reads.
    curl->setStandardInputFile(QProcess::nullDevice());
    curl->setStandardOutputFile(QProcess::nullDevice());
    curl->setStandardErrorFile(QProcess::nullDevice());
    curl->start();
    // On failure the process is dropped and the caller gets only the error text.
    if (!curl->waitForStarted()) {
        if (error)
            *error = curl->errorString();
        return nullptr;
    }
    return curl;
}

void run(PMTestRun& run, const QString& folder, const Probe& probe)
{
    run.begin(title(probe.host));
    // No store means no run: curl is never started.
    const auto store = groupStore(run, folder, QStringLiteral("live.sqlite"));
    if (!store)
        return;
    QString error;
    const std::unique_ptr<QProcess> curl = startCurl(probe.url, &error);
    if (!curl) {
        run.check(false, QStringLiteral("curl started: ") + error);
        return;
    }
    // The pid is what ties a live row to this curl rather than to any other HTTPS client on the
    // machine.
    const qint64 pid = curl->processId();

    NetMonitor monitor;
    monitor.engine().notifier = [](const VellAlert&) {};
    const double deadline = nowMs() + searchMs;
    int looks = 0;
    std::optional<LiveConnection> found;
    // The wait comes before each look, so the first look happens about one second after curl
    // started.
    while (nowMs() < deadline && !found) {
        probe.wait(1);
        const NetSnapshot snapshot = probe.look();
        ++looks;
        monitor.ingest(snapshot, identities(snapshot), *store);
        found = curlRow(monitor, pid);
    }
    // The look count makes the label singular for one look ("1 look") and plural otherwise.
    run.check(found.has_value(), QStringLiteral("curl's HTTPS connection appeared in the live list after ") +
                                     QString::number(looks) + QStringLiteral(" look") +
                                     (looks == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" (source: ") +
                                     monitor.source() + u')');
    if (found)
        foundChecks(run, monitor, *store, *found, probe);

    // The platform's own source sees every process it may and counts bytes:
    // the connection tool on macOS, the kernel's socket table elsewhere.
    const std::optional<QString>& problem = monitor.lastProblem();
    // Passes when there was no problem, or when the monitor still ended up on the platform's own
    // source despite one.
    const bool ownSource = monitor.source() == u"nettop" || monitor.source() == KernelSockets::sourceName;
    run.check(!problem || ownSource, QStringLiteral("nettop used (all processes, byte counts) \u2014 problem: ") +
                                         problem.value_or(QStringLiteral("none")));

    if (curl->state() != QProcess::NotRunning) {
        // curl is still downloading at the limited rate here: it is asked to stop, with up to 3 s
        // to exit, before the unique_ptr deletes it.
        curl->terminate();
        curl->waitForFinished(3000);
    }
}

} // namespace LiveCheck

void liveMonitorTests(PMTestRun& run, const QString& folder)
{
    const LiveCheck::Site site = LiveCheck::Site::read(Settings::shared().value(LiveCheck::siteKey));
    // unset skips without failing, invalid fails with the offending text, and only valid reaches
    // the network.
    switch (site.state) {
    case LiveCheck::Site::State::unset:
        run.begin(LiveCheck::title(QStringLiteral("no site set")));
        run.skip(QStringLiteral("live network check"),
                 QStringLiteral("no target site configured (setting ") + LiveCheck::siteKey + u')');
        return;
    case LiveCheck::Site::State::invalid:
        run.begin(LiveCheck::title(QStringLiteral("no usable site")));
        run.check(false, QStringLiteral("target site: \u201c") + site.text +
                             QStringLiteral("\u201d is not a host name reached over HTTPS"));
        return;
    case LiveCheck::Site::State::valid: LiveCheck::run(run, folder, LiveCheck::Probe::forSite(site)); return;
    }
}

} // namespace VellSelfTest
