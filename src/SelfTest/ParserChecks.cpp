/*
 * Runs the two connection parsers over recorded sample output and turns each expected reading into
 * one counted check. parserTests takes one wall-clock time and hands it to the nettop group, then
 * the lsof group, so both snapshots are parsed with the same `now`. firstFlow and anyFlow search a
 * snapshot's flows with a predicate, and `at` builds the Endpoint that the checks compare against
 * with ==. Every check that looks at a found flow first tests the pointer, so a flow the parser
 * never produced fails its check instead of being dereferenced.
 */
#include "Capture/LsofParser.h"
#include "Capture/NettopParser.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/Samples.h"
#include "Shared/NetAddress.h"
#include "Shared/WallClock.h"

#include <algorithm>
#include <functional>

namespace VellSelfTest {

namespace {

using FlowPredicate = std::function<bool(const FlowSample&)>;

// Gives the address of the first flow the predicate accepts, or nullptr when none does; the
// pointer points into `snap.flows`, so it is only good while that snapshot lives unchanged.
const FlowSample* firstFlow(const NetSnapshot& snap, const FlowPredicate& test)
{
    const auto it = std::find_if(snap.flows.begin(), snap.flows.end(), test);
    return it == snap.flows.end() ? nullptr : &*it;
}

// True when at least one flow passes the predicate; used where the check needs no field of the
// flow beyond the predicate itself.
bool anyFlow(const NetSnapshot& snap, const FlowPredicate& test)
{
    return firstFlow(snap, test) != nullptr;
}

Endpoint at(const QString& address, qint64 port)
{
    return {address, port};
}

// Parses the sample once for most checks, then reparses three variants of it (header line removed,
// empty input, CR LF line ends) to check that the parser's result does not depend on them.
void nettopChecks(PMTestRun& run, double now)
{
    run.begin(QStringLiteral("Connection parser (nettop) on recorded sample output: IPv4, IPv6, UDP, QUIC, "
                             "listening, unusual names"));
    const QString sample = nettopSample();
    const NetSnapshot snap = NettopParser::parse(sample, now);

    // The label lists every process as name#pid, so a wrong count shows in the report what was
    // actually read.
    QStringList processes;
    for (const ProcessSample& p : snap.processes)
        processes << p.name + u'#' + QString::number(p.pid);
    run.check(snap.processes.size() == 7, QStringLiteral("7 processes read: ") + processes.join(QStringLiteral(", ")));
    run.check(snap.flows.size() == 12, QStringLiteral("12 connections read: ") + QString::number(snap.flows.size()));

    // When pid 147 is missing, one failing check takes the place of the detailed one, so the
    // group's tally still moves by one.
    if (const FlowSample* apsd = firstFlow(snap, [](const FlowSample& f) { return f.pid == 147; })) {
        run.check(apsd->proto == NetProto::tcp && apsd->family == 4 && apsd->local == at("192.168.12.114", 58293) &&
                      apsd->remote == at(Public::address, 5223) && apsd->state == u"Established" &&
                      apsd->bytesIn == 5957 && apsd->bytesOut == 12304 && apsd->iface == u"en1" &&
                      apsd->process == u"apsd",
                  QStringLiteral("real macOS line: apsd tcp4 192.168.12.114:58293 \u2192 ") + Public::address +
                      QStringLiteral(":5223, 5957/12304 bytes, en1, Established"));
    } else {
        // Same count either way: this branch exists only so a missing flow is reported, not
        // silently skipped.
        run.check(false, QStringLiteral("apsd connection found"));
    }

    // Pid 805 may own more than one flow; requiring TCP picks out the IPv6 TCP connection rather
    // than any other socket of that process.
    const FlowSample* tcp6 = firstFlow(snap,
                                       [](const FlowSample& f) { return f.pid == 805 && f.proto == NetProto::tcp; });
    run.check(tcp6 && tcp6->family == 6 && tcp6->remote == at(Public::address6, 443) &&
                  tcp6->local == at("2001:db8:4d82:235c:4417:7969:3654:c582", 49176),
              QStringLiteral("IPv6: port after the LAST dot (") + Public::address6 +
                  QStringLiteral(" port 443, local \u2026c582 port 49176)"));
    // Counted separately from the address check, so a failure tells which half of the IPv6 reading
    // went wrong; both fail if the flow is missing.
    run.check(tcp6 && tcp6->bytesIn == 4816825 && tcp6->bytesOut == 85758493,
              QStringLiteral("IPv6 byte counts read (large numbers)"));

    const FlowSample* quic = firstFlow(snap, [](const FlowSample& f) { return f.proto == NetProto::quic; });
    run.check(quic && quic->family == 6 && quic->remote == at(Public::quicPeer, 443) &&
                  quic->process == u"Tindra Helper",
              QStringLiteral("QUIC over IPv6 recognised and owned by \"Tindra Helper\" (name with a space)"));

    // Collects every UDP flow whose remote end is a wildcard; exactly two are expected and each
    // must read as local "*" port 5353, whichever separator the sample used.
    QList<FlowSample> unconnected;
    std::copy_if(snap.flows.begin(), snap.flows.end(), std::back_inserter(unconnected),
                 [](const FlowSample& f) { return f.proto == NetProto::udp && f.remote.isWildcard(); });
    run.check(unconnected.size() == 2 && std::all_of(unconnected.begin(), unconnected.end(),
                                                     [](const FlowSample& f) { return f.local == at("*", 5353); }),
              QStringLiteral("UDP not connected (*:5353 and *.5353) read as wildcard, port 5353"));

    // The first flow whose local address begins with "fe80"; the check then needs the "%en0" scope
    // to stay part of the address and not be taken for the port.
    const FlowSample* scoped = firstFlow(snap, [](const FlowSample& f) {
        return f.local.address.startsWith(QStringLiteral("fe80"));
    });
    run.check(scoped && scoped->local == at("fe80::1%en0", 5353) && scoped->remote == at("ff02::fb", 5353),
              QStringLiteral("scoped IPv6 (fe80::1%en0.5353 \u2192 ff02::fb.5353)"));

    // Picked by remote port 53 alone; the check then requires it to be UDP to the router with 200
    // bytes out.
    const FlowSample* dns = firstFlow(snap, [](const FlowSample& f) { return f.remote.port == 53; });
    run.check(dns && dns->proto == NetProto::udp && dns->remote.address == u"192.168.12.1" && dns->bytesOut == 200 &&
                  dns->process == u"mDNSResponder",
              QStringLiteral("UDP DNS query to the router, owned by mDNSResponder"));

    run.check(anyFlow(snap,
                      [](const FlowSample& f) {
                          return f.pid == 1527 && f.process == u"com.apple.WebKit.Networking" &&
                                 f.remote.address == u"198.51.100.7";
                      }),
              QStringLiteral("process name full of dots: com.apple.WebKit.Networking, pid 1527"));

    const FlowSample* comma = firstFlow(snap, [](const FlowSample& f) { return f.pid == 2001; });
    run.check(comma && comma->process == u"My App, Inc. Helper" && comma->state == u"SynSent" &&
                  comma->remote == at("203.0.113.9", 8443),
              QStringLiteral("process name containing a comma (\"My App, Inc. Helper\") \u2014 columns still line up"));

    run.check(std::any_of(snap.processes.begin(), snap.processes.end(),
                          [](const ProcessSample& p) {
                              return p.name == QStringLiteral("Ünïcødé Àpp 2") && p.pid == 4242;
                          }),
              QStringLiteral("non-English name ending in a number (\"Ünïcødé Àpp 2\", pid 4242)"));

    QList<FlowSample> listening;
    std::copy_if(snap.flows.begin(), snap.flows.end(), std::back_inserter(listening),
                 [](const FlowSample& f) { return f.isListening(); });
    run.check(listening.size() == 2 && std::all_of(listening.begin(), listening.end(),
                                                   [](const FlowSample& f) {
                                                       return f.local.port == 3689 && f.process == u"mediasharingd";
                                                   }),
              QStringLiteral("listening sockets (tcp4 *:3689, tcp6 *.3689) recognised"));

    // IPAddress::parse runs only when a CloseWait flow exists; the check needs the raw remote text
    // to keep the "::ffff:" form while the parsed address prints as plain IPv4.
    const FlowSample* mapped = firstFlow(snap, [](const FlowSample& f) { return f.state == u"CloseWait"; });
    const auto mappedAddress = mapped ? IPAddress::parse(mapped->remote.address) : std::nullopt;
    run.check(mapped && mapped->remote == at("::ffff:203.0.113.200", 80) && mappedAddress &&
                  mappedAddress->text() == u"203.0.113.200",
              QStringLiteral("IPv4-mapped IPv6 address read and shown as IPv4"));

    // Exactly two problems are expected: bad lines must be reported in `problems` rather than
    // dropped or stopping the parse.
    run.check(snap.problems.size() == 2,
              QStringLiteral("2 unreadable lines reported, not crashed on: ") + QString::number(snap.problems.size()));

    // Splitting at line feeds and keeping everything from the second piece on removes the header;
    // the parser must then fall back to its default column order and still read all 12 flows and
    // apsd's 5957 bytes in.
    const NetSnapshot headless = NettopParser::parse(sample.split(u'\n').mid(1).join(u'\n'), now);
    const FlowSample* headlessApsd = firstFlow(headless, [](const FlowSample& f) { return f.pid == 147; });
    run.check(headless.flows.size() == 12 && headlessApsd && headlessApsd->bytesIn == 5957,
              QStringLiteral("works without the header line (default column order)"));

    // Two separate cases: no text at all gives no flows, and text made only of blank CR LF lines
    // gives no problems, so blank lines are not counted as unreadable.
    run.check(NettopParser::parse(QString(), now).flows.isEmpty() &&
                  NettopParser::parse(QStringLiteral("\r\n\r\n"), now).problems.isEmpty(),
              QStringLiteral("empty output is handled"));

    // Every line feed becomes CR LF; the parser must still find the same 12 connections.
    QString crlf = sample;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    run.check(NettopParser::parse(crlf, now).flows.size() == 12, QStringLiteral("Windows-style line endings handled"));
}

// Parses the lsof sample once; the process names are compared as an exact list, so their order in
// the snapshot matters too.
void lsofChecks(PMTestRun& run, double now)
{
    run.begin(QStringLiteral("Connection parser (lsof fallback)"));
    const NetSnapshot snap = LsofParser::parse(lsofSample(), now);

    QStringList names;
    for (const ProcessSample& p : snap.processes)
        names << p.name;
    run.check(snap.flows.size() == 4 && names == QStringList{"identityservicesd", "My App"},
              QStringLiteral("4 sockets from 2 processes"));

    // The first IPv6 flow; its bracketed address must come out without the brackets, with the port
    // after them.
    const FlowSample* v6 = firstFlow(snap, [](const FlowSample& f) { return f.family == 6; });
    run.check(v6 && v6->remote == at(Public::lsofPeer6, 443) && v6->local == at("2001:db8::5", 52000) &&
                  v6->state == u"Established" && v6->pid == 524,
              QStringLiteral("lsof IPv6 in brackets [addr]:port"));

    run.check(anyFlow(snap,
                      [](const FlowSample& f) {
                          return f.isListening() && f.local.port == 8080 && f.process == u"My App";
                      }),
              QStringLiteral("lsof listening socket"));

    run.check(anyFlow(snap,
                      [](const FlowSample& f) {
                          return f.remote == at(Public::lsofPeer4, 443) && f.proto == NetProto::tcp && f.pid == 900;
                      }),
              QStringLiteral("lsof IPv4 connection"));
}

} // namespace

// One time for both groups, so the nettop and lsof snapshots share the same `now`.
void parserTests(PMTestRun& run)
{
    const double now = WallClock::now();
    nettopChecks(run, now);
    lsofChecks(run, now);
}

} // namespace VellSelfTest
