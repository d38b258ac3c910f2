/*
 * Runs self-test checks on address parsing and classification, network ranges, finding the app
 * behind a process path or process id, and reading registry owner answers. Each result goes
 * through PMTestRun::check with a label. addressTests opens one group with begin and then runs the
 * four helpers in turn on the same run. The helpers read only fixed samples and the current
 * process, so their order matters only for the order of the reports. inside gives none when either
 * text fails to parse, and both contains and excludes turn that none into false, so a bad sample
 * fails whichever check uses it.
 */
#include "Base/VellInfo.h"
#include "Capture/AppResolver.h"
#include "Capture/OwnerLookup.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/Samples.h"
#include "Shared/NetAddress.h"
#include "Shared/WallClock.h"

#include <QCoreApplication>

#include <optional>
#include <utility>

namespace VellSelfTest {

namespace {

// A none result means the text did not parse as an address.
std::optional<IPAddress> address(const QString& text)
{
    return IPAddress::parse(text);
}

// Whether `network` holds `text`; none when either does not parse, so a
// check built on it fails either way.
std::optional<bool> inside(const QString& network, const QString& text)
{
    const auto range = IPNetwork::parse(network);
    const auto ip = address(text);
    if (!range || !ip)
        return std::nullopt;
    return range->contains(*ip);
}

bool contains(const QString& network, const QString& text)
{
    // An optional compared with true is equal only when it holds true. None compares unequal, so
    // an unparsable network or address fails the check instead of passing.
    return inside(network, text) == true;
}

bool excludes(const QString& network, const QString& text)
{
    return inside(network, text) == false;
}

void classification(PMTestRun& run)
{
    const QList<std::pair<QString, AddressKind>> table{
        {"10.1.2.3", AddressKind::privateLAN},       {"172.16.0.1", AddressKind::privateLAN},
        {"172.32.0.1", AddressKind::publicNet},      {"192.168.1.1", AddressKind::privateLAN},
        {"169.254.10.1", AddressKind::linkLocal},    {"100.64.0.1", AddressKind::cgnat},
        {"224.0.0.251", AddressKind::multicast},     {"255.255.255.255", AddressKind::multicast},
        {"127.0.0.1", AddressKind::loopback},        {Public::address, AddressKind::publicNet},
        {"0.0.0.0", AddressKind::unspecified},       {"::1", AddressKind::loopback},
        {"fe80::1%en0", AddressKind::linkLocal},     {"fd12:3456::1", AddressKind::privateLAN},
        {"ff02::fb", AddressKind::multicast},        {"::ffff:192.168.1.1", AddressKind::privateLAN},
        {"2001:db8::1", AddressKind::documentation}, {Public::address6, AddressKind::publicNet},
        {"192.0.2.5", AddressKind::documentation},
    };
    QStringList wrong;
    // An address that fails to parse is listed as wrong too, so a parser fault shows in the label
    // instead of being skipped.
    for (const auto& [text, kind] : table) {
        const auto ip = address(text);
        if (!ip || ip->kind() != kind)
            wrong << u'"' + text + u'"';
    }
    // The label always cites the full table size. For example, with 19 entries and one failure it
    // reads "19 addresses classified correctly — wrong: [...]".
    QString label = QString::number(table.size()) + QStringLiteral(" addresses classified correctly");
    if (!wrong.isEmpty())
        label += QStringLiteral(" \u2014 wrong: [") + wrong.join(QStringLiteral(", ")) + u']';
    run.check(wrong.isEmpty(), label);
}

void ranges(PMTestRun& run)
{
    // Square brackets around an IPv6 address must be accepted, while a word and an IPv4 octet over
    // 255 must both be rejected.
    run.check(!address("not an ip") && !address("999.1.1.1") && address("[2001:db8::1]"),
              QStringLiteral("bad addresses rejected; [IPv6] accepted"));
    // Leading zeros and a zero group must come back compressed: "2001:0db8:0000::0001" must print
    // as "2001:db8::1".
    const auto shortForm = address("2001:0db8:0000::0001");
    run.check(shortForm && shortForm->text() == u"2001:db8::1", QStringLiteral("IPv6 written the short way"));

    run.check(contains(Public::range, Public::address) && excludes(Public::range, Public::aboveRange),
              Public::range + QStringLiteral(" contains ") + Public::address + QStringLiteral(", not ") +
                  Public::aboveRange);
    const QString single = Public::address + QStringLiteral("/32");
    // A /0 range contains every IPv4 address. The sample address with /32 must contain only
    // itself, so the address after it must be excluded.
    run.check(contains("0.0.0.0/0", "203.0.113.1") && contains(single, Public::address) &&
                  excludes(single, Public::nextAddress),
              QStringLiteral("/0 and /32 edges"));
    // Each excludes here needs the address to parse. An address of another family must therefore
    // give false, not none.
    run.check(contains(Public::range6, Public::address6) && excludes(Public::range6, Public::nextBlock6) &&
                  excludes(Public::range6, Public::rangeFirstHost),
              QStringLiteral("IPv6 range; IPv4 never inside an IPv6 range"));
    run.check(contains("10.0.0.0/23", "10.0.1.255") && excludes("10.0.0.0/23", "10.0.2.0"),
              QStringLiteral("prefix not on a byte boundary (/23)"));
    // The base is the text before the slash. Prefix 33 (past IPv4's 32), a bare address with no
    // prefix, and a non-address all must fail to parse as ranges.
    const QString base = Public::range.section(u'/', 0, 0);
    run.check(!IPNetwork::parse(QString(base + QStringLiteral("/33"))) && !IPNetwork::parse(base) &&
                  !IPNetwork::parse(QStringLiteral("x/8")),
              QStringLiteral("bad ranges rejected"));
}

void apps(PMTestRun& run)
{
    // The helper executable lies inside frameworks and a nested .app, and outermostApp must climb
    // to the outermost .app, which is the browser path. A path with no .app component gives none.
    const QString browser = QStringLiteral("/Applications/Orvelle Browser.app");
    const QString helper = browser + QStringLiteral("/Contents/Frameworks/Orvelle Browser Framework.framework"
                                                    "/Helpers/Orvelle Browser Helper.app/Contents/MacOS/"
                                                    "Orvelle Browser Helper");
    const QString responder = QStringLiteral("/usr/sbin/mDNSResponder");
    run.check(AppResolver::outermostApp(helper) == browser && !AppResolver::outermostApp(responder),
              QStringLiteral("helpers inside an app count as the app itself"));

    // A path in the system folders must be marked built in, with the path as its key and the given
    // process name as its name.
    const AppIdentity system = AppResolver::identify(responder, QStringLiteral("mDNSResponder"));
    run.check(system.builtIn && system.key == responder && system.name == u"mDNSResponder",
              QStringLiteral("a macOS program is recognised as part of macOS"));

    // With no path, the key falls back to "proc:" plus the process name, and the identity is not
    // built in.
    const AppIdentity nameless = AppResolver::identify(std::nullopt, QStringLiteral("weird"));
    run.check(nameless.key == u"proc:weird" && !nameless.builtIn,
              QStringLiteral("no path: falls back to the process name"));

    // Identifies this very process from its process id. The check accepts either form because the
    // path depends on how the test binary was launched.
    const AppIdentity own = AppResolver::identify(qint32(QCoreApplication::applicationPid()), QStringLiteral("x"));
    // Inside an application bundle the program carries the product's name;
    // run from a build or install folder it is the executable itself.
    run.check((own.path.endsWith(QStringLiteral(".app")) && own.name == VellInfo::appName) ||
                  own.path.endsWith(QStringLiteral("Portmoor")),
              QStringLiteral("own process identified from its process id: ") + own.name);
}

void owners(PMTestRun& run)
{
    // Besides the fixed RDAP sample answer, parse takes the host of the registry base and the
    // current time.
    const double now = WallClock::now();
    const auto owner = OwnerLookup::parse(rdapAnswer(), OwnerLookup::registryBase().host(), now);
    run.check(owner && owner->org == Public::organisation && owner->name == Public::networkName &&
                  owner->country == u"US" && owner->summary() == Public::organisation + QStringLiteral(" \u00b7 US"),
              QStringLiteral("registry (RDAP) answer read: ") + Public::organisation + QStringLiteral(", ") +
                  Public::networkName + QStringLiteral(", US"));
    // The leading owner test guards the dereference. covers must hold for an address inside the
    // owner's range and fail for the address above it.
    run.check(owner && OwnerLookup::covers(*owner, Public::address) && !OwnerLookup::covers(*owner, Public::aboveRange),
              QStringLiteral("a remembered owner covers its whole range"));
    // Both an RDAP error object and text that is not JSON must give none.
    run.check(!OwnerLookup::parse(QByteArrayLiteral("{\"errorCode\":404}"), QStringLiteral("x"), now) &&
                  !OwnerLookup::parse(QByteArrayLiteral("junk"), QStringLiteral("x"), now),
              QStringLiteral("error / junk answers ignored"));

    // A private address must give no URL at all. A public one gives the registry base, then
    // "/registry/ip/", then the address.
    const auto request = OwnerLookup::url(Public::otherAddress);
    run.check(!OwnerLookup::url(QStringLiteral("192.168.1.1")) && request &&
                  request->toString() ==
                      OwnerLookup::registryBase().toString() + QStringLiteral("/registry/ip/") + Public::otherAddress,
              QStringLiteral("only internet addresses are ever sent to the registry"));
}

} // namespace

// All four helpers report under this single group, in the order called.
void addressTests(PMTestRun& run)
{
    run.begin(QStringLiteral("Address kinds and network ranges"));
    classification(run);
    ranges(run);
    apps(run);
    owners(run);
}

} // namespace VellSelfTest
