/*
 * Self-test groups for the Security Check. One group runs each parser on fixed strings and
 * recorded samples, then scores the recorded good, bad and empty inputs. The other gathers the
 * real settings on this machine, notes each item, checks that commands ran and that none was
 * logged as refused, and presses the first item's settings button. Every check is one boolean
 * handed to PMTestRun::check with its label, after begin has named the group. The live group
 * compares the command log before and after gathering, and reads the opened links through the
 * callback the caller passes in.
 */
#include "App/AppModel.h"
#include "Capture/VellCommand.h"
#include "Platform/PlatformInfo.h"
#include "Security/SecurityCheck.h"
#include "Security/SecurityParsers.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/Samples.h"

#include <algorithm>

namespace VellSelfTest {

namespace {

using namespace SecurityParsers;

// This is a linear search that returns the first item with that id, or nullptr when there is none.
// The pointer points into items, so it is valid only while that list lives unchanged.
const SecurityItem* item(const QList<SecurityItem>& items, const QString& id)
{
    const auto it = std::find_if(items.begin(), items.end(), [&id](const SecurityItem& i) { return i.id == id; });
    return it == items.end() ? nullptr : &*it;
}

// A missing id counts as failure, so a check fails rather than passes when the evaluator leaves an
// item out.
bool itemHas(const QList<SecurityItem>& items, const QString& id, const std::function<bool(const SecurityItem&)>& test)
{
    const SecurityItem* found = item(items, id);
    return found && test(*found);
}

// Builds the shape internetSharing reads, a NAT dictionary holding Enabled; for example, nat(1)
// gives {NAT: {Enabled: 1}}.
QVariantMap nat(int enabled)
{
    return {{QStringLiteral("NAT"), QVariantMap{{QStringLiteral("Enabled"), enabled}}}};
}

void parserChecks(PMTestRun& run)
{
    // The parsers answer with an optional: == true or == false needs a value, and a leading !
    // passes only when there is none. State 2 (block all) still counts as on, and empty text or
    // nullopt give no value.
    run.check(firewallOn(QStringLiteral("Firewall is enabled. (State = 1)")) == true &&
                  firewallOn(QStringLiteral("Firewall is disabled. (State = 0)")) == false &&
                  firewallOn(QStringLiteral("Firewall is enabled. (State = 2)")) == true && !firewallOn(QString()) &&
                  !firewallOn(std::nullopt),
              QStringLiteral("firewall on / off / block-all state 2 / unreadable"));
    // Both the current and the older wording of the tool's output must map to the same answer.
    run.check(stealthOn(QStringLiteral("Firewall stealth mode is on")) == true &&
                  stealthOn(QStringLiteral("Firewall stealth mode is off")) == false &&
                  stealthOn(QStringLiteral("Stealth mode enabled")) == true &&
                  stealthOn(QStringLiteral("Stealth mode disabled")) == false,
              QStringLiteral("stealth mode on / off (new and old wording)"));
    run.check(blockAllOn(QStringLiteral("Firewall has block all state set to disabled.")) == false &&
                  blockAllOn(QStringLiteral("Firewall has block all state set to enabled.")) == true &&
                  blockAllOn(QStringLiteral("Block all DISABLED!")) == false &&
                  blockAllOn(QStringLiteral("Block all ENABLED!")) == true,
              QStringLiteral("block all on / off (new and old wording)"));
    // The two lines are read into a pair of flags, built-in software first and downloaded software
    // second.
    run.check(allowSigned(QStringLiteral("Automatically allow built-in signed software ENABLED.\n"
                                         "Automatically allow downloaded signed software DISABLED.")) ==
                  AllowSigned{true, false},
              QStringLiteral("allow-signed: built-in on, downloaded off"));

    // The recorded list has paths with spaces and an apostrophe, so the parser must not split a
    // path on either.
    const QList<FirewallAppEntry> apps = firewallApps(sampleText(QStringLiteral("Security/firewall-apps.txt")));
    run.check(apps.size() == 3 && apps.at(0) == FirewallAppEntry{"/Applications/My App.app", true} &&
                  apps.at(1) == FirewallAppEntry{"/usr/sbin/smbd", false} &&
                  apps.at(2).path == u"/Applications/Qu'arbo's Tool.app",
              QStringLiteral("firewall app list: 3 apps with spaces and apostrophes in their names, allow/block read"));

    // Encrypting and decrypting are their own values, not on or off, and empty text gives no
    // value.
    run.check(
        fileVault(QStringLiteral("FileVault is On.")) == FileVault::on &&
            fileVault(QStringLiteral("FileVault is Off.")) == FileVault::off &&
            fileVault(QStringLiteral("Encryption in progress: Percent completed = 12.3")) == FileVault::encrypting &&
            fileVault(QStringLiteral("Decryption in progress: Percent completed = 40")) == FileVault::decrypting &&
            !fileVault(QString()),
        QStringLiteral("FileVault on / off / encrypting / decrypting"));
    // Any other output, such as an error line, gives no value rather than off.
    run.check(gatekeeperOn(QStringLiteral("assessments enabled")) == true &&
                  gatekeeperOn(QStringLiteral("assessments disabled")) == false &&
                  !gatekeeperOn(QStringLiteral("spctl: error")),
              QStringLiteral("Gatekeeper on / off / error"));
    // SIP has three readable states; the custom-configuration wording maps to custom, and
    // unrelated output gives no value.
    run.check(sip(QStringLiteral("System Integrity Protection status: enabled.")) == SIP::on &&
                  sip(QStringLiteral("System Integrity Protection status: disabled.")) == SIP::off &&
                  sip(QStringLiteral("System Integrity Protection status: unknown (Custom Configuration).")) ==
                      SIP::custom &&
                  !sip(QStringLiteral("command not found")),
              QStringLiteral("SIP on / off / custom"));

    // The newer and older listing formats must give the same map, and unrecognised text must give
    // an empty map.
    const QMap<QString, bool> newer = servicesEnabled(sampleText(QStringLiteral("Security/launchd-new.txt")));
    run.check(newer == QMap<QString, bool>{{"com.openssh.sshd", true}, {"com.apple.smbd", false}} &&
                  servicesEnabled(sampleText(QStringLiteral("Security/launchd-old.txt"))) == newer &&
                  servicesEnabled(QStringLiteral("garbage")).isEmpty(),
              QStringLiteral("sharing services: new wording (enabled/disabled) and old (false/true) agree"));
    run.check(printerSharing(QStringLiteral("_share_printers=1")) == true &&
                  printerSharing(QStringLiteral("_share_printers=0")) == false && !printerSharing(QString()),
              QStringLiteral("printer sharing on / off"));
    // An empty dictionary, where the setting was never written, reads as off. nullopt, where the
    // file could not be read, gives no value.
    run.check(internetSharing(nat(1)) == true && internetSharing(nat(0)) == false &&
                  internetSharing(QVariantMap()) == false && !internetSharing(std::nullopt),
              QStringLiteral("internet sharing on / off / never set"));
}

void evaluationChecks(PMTestRun& run)
{
    // These are the good, bad and default-constructed inputs; the last stands for a machine where
    // nothing could be read.
    const QList<SecurityItem> good = SecurityCheck::evaluate(goodInputs());
    const QList<SecurityItem> bad = SecurityCheck::evaluate(badInputs());
    const QList<SecurityItem> empty = SecurityCheck::evaluate(SecurityInputs());

    // There are nine items but the score is out of eight, because block-all is listed but not
    // counted.
    run.check(good.size() == 9 && SecurityCheck::score(good) == SecurityCheck::Score{8, 8},
              QStringLiteral("everything on \u2192 8 of 8 look good (block-all shown but not scored)"));
    run.check(SecurityCheck::score(bad).good == 0, QStringLiteral("everything off \u2192 0 look good"));
    // The sharing item names every enabled service in one comma-separated state, in exactly this
    // order.
    run.check(itemHas(bad, "sharing",
                      [](const SecurityItem& i) {
                          return i.state == u"Screen Sharing, File Sharing, Remote Apple Events, Printer Sharing, "
                                            u"Internet Sharing";
                      }) &&
                  itemHas(bad, "remotelogin", [](const SecurityItem& i) { return i.status == CheckStatus::warning; }),
              QStringLiteral("sharing services listed by name; Remote Login on = worth a look"));
    run.check(itemHas(bad, "firewall", [](const SecurityItem& i) { return i.status == CheckStatus::bad; }) &&
                  itemHas(bad, "filevault", [](const SecurityItem& i) { return i.state == u"Off"; }) &&
                  itemHas(bad, "sip", [](const SecurityItem& i) { return i.status == CheckStatus::bad; }),
              QStringLiteral("off states shown as Off / Turned off"));
    // With no inputs, every item except updates must be unknown and say Couldn't read. Updates is
    // exempt because missing update keys fall back to defaults.
    run.check(!empty.isEmpty() && std::all_of(empty.begin(), empty.end(),
                                              [](const SecurityItem& i) {
                                                  return i.id == u"updates" || (i.status == CheckStatus::unknown &&
                                                                                i.state == u"Couldn't read");
                                              }),
              QStringLiteral("unreadable settings say \u201cCouldn't read\u201d, never a guess"));
    run.check(!good.isEmpty() && std::all_of(good.begin(), good.end(),
                                             [](const SecurityItem& i) {
                                                 return !i.explanation.isEmpty() && !i.advice.isEmpty() &&
                                                        !i.urls.isEmpty();
                                             }),
              QStringLiteral("every item has an explanation, advice and a button"));
    // value(0) on an empty list gives an empty URL, so its host is empty and the SIP item then
    // fails instead of matching an empty host.
    const QString articleHost = SettingsPane::sipArticle().value(0).host();
    run.check(!good.isEmpty() && std::all_of(good.begin(), good.end(),
                                             [&articleHost](const SecurityItem& i) {
                                                 if (i.urls.isEmpty())
                                                     return false;
                                                 if (i.id == u"sip")
                                                     return !articleHost.isEmpty() &&
                                                            i.urls.first().host() == articleHost;
                                                 // Every item other than SIP must have a first link
                                                 // that uses the System Settings URL scheme.
                                                 return i.urls.first().scheme() == u"x-apple.systempreferences";
                                             }),
              QStringLiteral("buttons open System Settings panes (SIP \u2192 Apple's article, as it has no pane)"));

    // Only the automatic macOS install key is set, and to 0. The other update keys are absent, so
    // their defaults apply and the result is a warning.
    SecurityInputs manualUpdates;
    manualUpdates.softwareUpdate = QVariantMap{{QStringLiteral("AutomaticallyInstallMacOSUpdates"), 0}};
    run.check(itemHas(SecurityCheck::evaluate(manualUpdates), "updates",
                      [](const SecurityItem& i) { return i.status == CheckStatus::warning; }),
              QStringLiteral("updates: security on but macOS updates manual = worth a look (missing keys use "
                             "Apple's defaults)"));
}

} // namespace

// Parsers run before evaluation under one group heading, and neither step runs a command.
void securityParserTests(PMTestRun& run)
{
    run.begin(QStringLiteral("Security Check parsers on sample outputs (on, off and odd states)"));
    parserChecks(run);
    evaluationChecks(run);
}

// opened is expected to return the links captured from the opener so far, and its last entry is
// compared with the Firewall pane.
void liveSecurityTests(PMTestRun& run, const std::function<QList<QUrl>()>& opened)
{
    run.begin(QStringLiteral("Mac Security Check on this Mac (read-only commands only)"));
    // The log length is taken before gathering, so only lines added by this gather are inspected
    // below.
    const qsizetype logged = VellCommand::log().size();
    const QList<SecurityItem> items = SecurityCheck::evaluate(SecurityCheck::gather());
    for (const SecurityItem& i : items)
        run.note(i.title + QStringLiteral(": ") + i.state);

    const QString readLabel = QStringLiteral(
        "firewall, stealth, FileVault, Gatekeeper, SIP, updates and Remote Login all read on this Mac");
    // On other platforms if constexpr drops the macOS check at compile time, and the check is
    // reported as skipped instead of failed.
    if constexpr (PlatformInfo::isMacOS) {
        const QStringList required{"firewall", "stealth", "filevault", "gatekeeper", "sip", "updates", "remotelogin"};
        run.check(std::none_of(items.begin(), items.end(),
                               [&required](const SecurityItem& i) {
                                   return required.contains(i.id) && i.status == CheckStatus::unknown;
                               }),
                  readLabel);
    } else {
        run.skip(readLabel, QStringLiteral("not macOS: these settings do not exist here"));
    }

    const QStringList log = VellCommand::log();
    // std::min guards against a log shorter than before. mid then starts at the end and returns
    // nothing, and the non-empty check fails.
    const QStringList added = log.mid(std::min(logged, log.size()));
    run.check(!added.isEmpty() && std::none_of(added.begin(), added.end(),
                                               [](const QString& line) { return line.startsWith(u"REFUSED"); }),
              QString::number(added.size()) + QStringLiteral(" commands ran, every one on the read-only list"));

    // The check below expects the Firewall pane, so it relies on evaluate listing the firewall
    // item first. With no items nothing is opened, and the check fails unless an earlier link was
    // captured.
    if (!items.isEmpty())
        AppModel::shared().openSettings(items.first());
    const QList<QUrl> captured = opened();
    run.check(!captured.isEmpty() && !SettingsPane::firewall().isEmpty() &&
                  captured.last() == SettingsPane::firewall().first(),
              QStringLiteral("\u201cOpen Firewall Settings\u201d asks macOS to open the Firewall pane (captured, no "
                             "window)"));
}

} // namespace VellSelfTest
