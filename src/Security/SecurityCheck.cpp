/*
 * Turns the raw readings of the security inputs into nine Security Check items, each with a
 * verdict, its state in a few words, an explanation, advice and a settings link, then scores them
 * and writes them as a text report. evaluate parses each input through SecurityParsers and calls
 * one builder per item in a fixed order. Each builder picks a Finding from an optional reading: no
 * reading gives the unknown verdict with "Couldn't read", so a missing input is never shown as on
 * or off. score counts only items marked to count; report writes a header, the score and every
 * item with its label.
 */
#include "Security/SecurityCheck.h"

#include "Base/VellInfo.h"
#include "Security/SecurityParsers.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace SecurityCheck {

namespace {

using SecurityParsers::FileVault;
using SecurityParsers::SIP;

// Shared state texts and link titles, used by several items.
const QString couldntRead = QStringLiteral("Couldn't read");
const QString on = QStringLiteral("On");
const QString off = QStringLiteral("Off");
const QString nothingToDo = QStringLiteral("Nothing to do.");
const QString openFirewallSettings = QStringLiteral("Open Firewall Settings");
const QString openSharingSettings = QStringLiteral("Open Sharing Settings");

QString onOff(bool value)
{
    return value ? on : off;
}

// What an item found: its verdict, the state in a few words, and the advice.
struct Finding {
    CheckStatus status;
    QString state;
    QString advice;
};

// The unknown verdict, always with the "Couldn't read" state and the given advice.
Finding unreadable(const QString& advice)
{
    return {CheckStatus::unknown, couldntRead, advice};
}

// Where the tool or the file behind an item gave nothing at all (off a Mac
// none of them exists), or nothing it could make out, advice written for one
// state would state a finding that was never made.
QString nothingRead(const QString& what, const QString& where)
{
    // One sentence saying the state of `what` is unknown, followed by `where` to look instead.
    return QStringLiteral("Nothing was read, so Portmoor can't say whether ") + what + QStringLiteral(" is on. ") +
           where;
}

SecurityItem firewallItem(const std::optional<bool>& firewall)
{
    const QString turnOn = QStringLiteral(
        "Turn it on in System Settings → Network → Firewall, or use the Firewall screen in this app (it "
        "asks for your administrator password).");
    // No reading gives unknown; on is good, off is bad with the advice to turn it on.
    const Finding f = !firewall   ? unreadable(nothingRead(QStringLiteral("the firewall"),
                                                           QStringLiteral("Check it in System Settings → Network → "
                                                                            "Firewall.")))
                      : *firewall ? Finding{CheckStatus::good, on, nothingToDo}
                                  : Finding{CheckStatus::bad, off, turnOn};
    // The last field is true: this item counts in the score.
    return {QStringLiteral("firewall"),
            QStringLiteral("macOS Firewall (incoming connections)"),
            f.status,
            f.state,
            QStringLiteral("The firewall built into macOS decides which apps may ACCEPT connections from other "
                           "computers. It does not watch what your apps send out — that is what Portmoor's "
                           "monitor is for."),
            f.advice,
            openFirewallSettings,
            SettingsPane::firewall(),
            true};
}

SecurityItem stealthItem(const std::optional<bool>& stealth, const std::optional<bool>& firewall)
{
    // Stealth mode does nothing while the firewall itself is off.
    const QString advice =
        firewall == false
            ? QStringLiteral("Turn on the firewall first, then stealth mode (Firewall → Options).")
            : QStringLiteral("Recommended on laptops and public networks: Firewall → Options → Enable stealth mode.");
    // An unread state keeps the same advice; off is only a warning, not bad.
    const Finding f = !stealth   ? unreadable(advice)
                      : *stealth ? Finding{CheckStatus::good, on, nothingToDo}
                                 : Finding{CheckStatus::warning, off, advice};
    return {QStringLiteral("stealth"),
            QStringLiteral("Stealth mode"),
            f.status,
            f.state,
            QStringLiteral("With stealth mode on, your Mac doesn't answer “are you there?” probes (pings and "
                           "closed-port knocks) from other computers, so it is harder to find on public "
                           "Wi-Fi."),
            f.advice,
            openFirewallSettings,
            SettingsPane::firewall(),
            true};
}

SecurityItem blockAllItem(const std::optional<bool>& blockAll)
{
    const QString whenOff = QStringLiteral(
        "Optional. Turn it on when you are on a network you don't trust and don't need sharing.");
    // On and off are both info: neither verdict counts as good.
    const Finding f = !blockAll   ? unreadable(whenOff)
                      : *blockAll ? Finding{CheckStatus::info, on,
                                            QStringLiteral("Fine if you don't share anything from this Mac. Turn "
                                                           "it off if sharing stops working.")}
                                  : Finding{CheckStatus::info, off, whenOff};
    return {QStringLiteral("blockall"),
            QStringLiteral("Block all incoming connections"),
            f.status,
            f.state,
            QStringLiteral("This firewall option refuses every incoming connection except the few macOS needs "
                           "for basic services. Sharing features such as File Sharing and Screen Sharing stop "
                           "working while it is on."),
            f.advice,
            openFirewallSettings,
            SettingsPane::firewall(),
            false};
}

SecurityItem fileVaultItem(const std::optional<FileVault>& fileVault)
{
    const QString turnOn = QStringLiteral(
        "Strongly recommended, especially on laptops: System Settings → Privacy & Security → FileVault. "
        "Write down the recovery key.");
    // Starts as unknown; each parsed case below replaces it. Encrypting counts as good, decrypting
    // as bad.
    Finding f = unreadable(turnOn);
    if (fileVault) {
        switch (*fileVault) {
        case FileVault::on:
            f = {CheckStatus::good, on, QStringLiteral("Nothing to do. Keep your recovery key somewhere safe.")};
            break;
        case FileVault::encrypting:
            f = {CheckStatus::good, QStringLiteral("Encrypting now"),
                 QStringLiteral("Encryption is running. Keep the Mac plugged in until it finishes.")};
            break;
        case FileVault::off: f = {CheckStatus::bad, off, turnOn}; break;
        case FileVault::decrypting: f = {CheckStatus::bad, QStringLiteral("Decrypting now"), turnOn}; break;
        }
    }
    return {QStringLiteral("filevault"),
            QStringLiteral("FileVault disk encryption"),
            f.status,
            f.state,
            QStringLiteral("FileVault encrypts everything on your startup disk. If the Mac is lost or stolen, "
                           "nobody can read your files without your password or recovery key."),
            f.advice,
            QStringLiteral("Open FileVault Settings"),
            SettingsPane::fileVault(),
            true};
}

SecurityItem gatekeeperItem(const std::optional<bool>& gatekeeper)
{
    const QString turnOn = QStringLiteral(
        "Gatekeeper is off, so unchecked apps can open freely. Turn it back on in Terminal with “sudo spctl "
        "--global-enable” (older macOS: “sudo spctl --master-enable”), then check Privacy & Security.");
    // Same three-way choice as the firewall item: unknown, good or bad.
    const Finding f = !gatekeeper
                          ? unreadable(nothingRead(QStringLiteral("Gatekeeper"),
                                                   QStringLiteral("Check it in System Settings → Privacy & Security.")))
                      : *gatekeeper ? Finding{CheckStatus::good, on, nothingToDo}
                                    : Finding{CheckStatus::bad, off, turnOn};
    return {QStringLiteral("gatekeeper"),
            QStringLiteral("Gatekeeper (app checking)"),
            f.status,
            f.state,
            QStringLiteral("Gatekeeper checks that apps you download are from identified developers and have "
                           "been checked by Apple for known malware before they open the first time."),
            f.advice,
            QStringLiteral("Open Privacy & Security"),
            SettingsPane::privacySecurity(),
            true};
}

SecurityItem sipItem(const std::optional<SIP>& sip)
{
    const QString recovery = QStringLiteral(
        "It can only be turned back on from macOS Recovery (Terminal: “csrutil enable”). Apple's article "
        "explains the steps.");
    // Starts unknown; a custom state is bad, with the same advice as fully off.
    Finding f = unreadable(nothingRead(QStringLiteral("System Integrity Protection"),
                                       QStringLiteral("Apple's article explains how to check it.")));
    if (sip) {
        switch (*sip) {
        case SIP::on: f = {CheckStatus::good, on, nothingToDo}; break;
        case SIP::off: f = {CheckStatus::bad, off, recovery}; break;
        case SIP::custom: f = {CheckStatus::bad, QStringLiteral("Partly on (custom)"), recovery}; break;
        }
    }
    return {QStringLiteral("sip"),
            QStringLiteral("System Integrity Protection"),
            f.status,
            f.state,
            QStringLiteral("System Integrity Protection stops any program — even one with your administrator "
                           "password — from changing the protected parts of macOS."),
            f.advice,
            QStringLiteral("Read Apple's Article"),
            SettingsPane::sipArticle(),
            true};
}

SecurityItem updatesItem(const std::optional<QVariantMap>& update, const std::optional<QVariantMap>& appStore)
{
    using SecurityParsers::boolValue;
    // macOS's own defaults: the three core switches on, macOS updates manual.
    const bool check = boolValue(update, QStringLiteral("AutomaticCheckEnabled")).value_or(true);
    const bool download = boolValue(update, QStringLiteral("AutomaticDownload")).value_or(true);
    const bool responses = boolValue(update, QStringLiteral("CriticalUpdateInstall")).value_or(true);
    const bool macOS = boolValue(update, QStringLiteral("AutomaticallyInstallMacOSUpdates")).value_or(false);
    const std::optional<bool> apps = boolValue(appStore, QStringLiteral("AutoUpdate"));
    // The verdict rests on these three; the macOS switch only moves good to warning.
    const bool core = check && download && responses;

    const QString turnOn = QStringLiteral(
        "System Settings → General → Software Update → Automatic updates (the ⓘ button). Turning everything "
        "on is the safest choice.");
    // Order matters: unread first, then any core switch off (bad, whatever the macOS switch), then
    // the macOS switch. Example: check on, download off, macOS on gives "Some are off".
    const Finding f = !update ? unreadable(turnOn)
                      : !core ? Finding{CheckStatus::bad, QStringLiteral("Some are off"), turnOn}
                      : macOS ? Finding{CheckStatus::good, on, nothingToDo}
                              : Finding{CheckStatus::warning,
                                        QStringLiteral("Security updates on; macOS updates manual"), turnOn};

    QString explanation = QStringLiteral(
        "Updates fix security holes. macOS can check for, download and install security responses and system "
        "files on its own, and optionally install macOS updates. ");
    // Without the file the values above are only macOS's defaults, not what
    // this Mac is set to.
    if (update)
        explanation += QStringLiteral("Found: check ") + onOff(check) + QStringLiteral(", download ") +
                       onOff(download) + QStringLiteral(", security responses ") + onOff(responses) +
                       QStringLiteral(", install macOS updates ") + onOff(macOS);
    else
        explanation += QStringLiteral("Nothing was read from the update settings.");
    // The App Store setting is only reported; it never changes the verdict.
    if (apps)
        explanation += (update ? QStringLiteral(", App Store apps ") : QStringLiteral(" Found: App Store apps ")) +
                       onOff(*apps);
    // Ends the found list; with neither source the sentence already ends with its own full stop.
    if (update || apps)
        explanation += u'.';
    return {QStringLiteral("updates"),
            QStringLiteral("Automatic updates"),
            f.status,
            f.state,
            explanation,
            f.advice,
            QStringLiteral("Open Software Update"),
            SettingsPane::softwareUpdate(),
            true};
}

// The launchd label the Remote Login item looks up.
const QString sshService = QStringLiteral("com.openssh.sshd");
// The services of launchd's list that the Sharing item watches, by label,
// each with its name, in the order the item names them.
const std::pair<QString, QString> sharingServices[] = {
    {QStringLiteral("com.apple.screensharing"), QStringLiteral("Screen Sharing")},
    {QStringLiteral("com.apple.smbd"), QStringLiteral("File Sharing")},
    {QStringLiteral("com.apple.AEServer"), QStringLiteral("Remote Apple Events")},
};

// `understood`: no line for the SSH server has a state not understood.
SecurityItem remoteLoginItem(bool listRead, bool understood, const QMap<QString, bool>& services)
{
    // A line not understood makes the item unknown even if another line says on. An SSH server
    // found on is a warning whatever else was read. Off is good only when the whole list was read;
    // otherwise an unmentioned server reads as unknown. services.value gives false for a label it
    // lacks.
    const Finding notRead = unreadable(nothingRead(QStringLiteral("Remote Login"),
                                                   QStringLiteral("Check it in System Settings → General → Sharing.")));
    // A service the list does not mention is off; one whose line was not
    // understood is neither on nor off.
    const Finding f = !understood ? notRead
                      : services.value(sshService)
                          ? Finding{CheckStatus::warning, on,
                                    QStringLiteral(
                                        "Leave it on only if you use it. Otherwise turn it off: System Settings → "
                                        "General → Sharing → Remote Login.")}
                      : listRead ? Finding{CheckStatus::good, off, nothingToDo}
                                 : notRead;
    return {QStringLiteral("remotelogin"),
            QStringLiteral("Remote Login (SSH)"),
            f.status,
            f.state,
            QStringLiteral("Remote Login lets people sign in to this Mac's command line from another computer "
                           "with a user name and password (SSH)."),
            f.advice,
            openSharingSettings,
            SettingsPane::sharing(),
            true};
}

// `listRead`: the list was read whole and no line for a watched service in
// it was left not understood.
SecurityItem sharingItem(const SecurityInputs& in, bool listRead, const QMap<QString, bool>& services)
{
    QStringList onNow;
    // Names are gathered in the table's order, then printers, then internet sharing. Example:
    // Screen Sharing and printers on give "Screen Sharing, Printer Sharing".
    for (const auto& [label, name] : sharingServices) {
        if (services.value(label))
            onNow.append(name);
    }
    const std::optional<bool> printers = SecurityParsers::printerSharing(in.cups);
    // Comparing the optional with true is false when nothing was read, so an unread printer state
    // adds nothing.
    if (printers == true)
        onNow.append(QStringLiteral("Printer Sharing"));
    const std::optional<bool> internet = SecurityParsers::internetSharing(in.nat);
    if (internet == true)
        onNow.append(QStringLiteral("Internet Sharing"));
    // "None turned on" is a finding only when every source was read.
    const bool allRead = listRead && printers && internet;

    // What one source found on stands whatever another could not tell: a
    // service left unknown is not a reason to hide one known to be on. Only
    // with nothing found on does a source not read leave nothing to go by.
    // With no service list at all, the item cannot name what is on, though
    // the advice still follows what was found.
    const QString advice = !onNow.isEmpty()
                               ? QStringLiteral("Turn off any you don't use: System Settings → General → Sharing.")
                           : allRead
                               ? nothingToDo
                               : nothingRead(QStringLiteral("any sharing service"),
                                             QStringLiteral("Check them in System Settings → General → Sharing."));
    // No service list gives unknown even when other sources found something on; the advice still
    // reflects it. Example: no list, printers on: unknown, with the advice to turn off unused
    // services.
    const Finding f = !in.disabledServices ? unreadable(advice)
                      : !onNow.isEmpty()   ? Finding{CheckStatus::warning, onNow.join(QStringLiteral(", ")), advice}
                      : allRead            ? Finding{CheckStatus::good, QStringLiteral("None turned on"), advice}
                                           : unreadable(advice);
    return {QStringLiteral("sharing"),
            QStringLiteral("Sharing services"),
            f.status,
            f.state,
            QStringLiteral("Sharing services let other computers on your network reach this Mac: its screen, "
                           "files, printers or internet connection. Each one is a door — useful when you need "
                           "it, best closed when you don't."),
            f.advice,
            openSharingSettings,
            SettingsPane::sharing(),
            true};
}

QString checkedAt(double date)
{
    // `date` is seconds since the epoch, rounded to whole milliseconds.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(date * 1000)));
    const QLocale locale = QLocale::system();
    // The system locale's long date and short time, separated by a space.
    return locale.toString(when,
                           locale.dateFormat(QLocale::LongFormat) + u' ' + locale.timeFormat(QLocale::ShortFormat));
}

} // namespace

QList<SecurityItem> evaluate(const SecurityInputs& in)
{
    const std::optional<bool> firewall = SecurityParsers::firewallOn(in.firewallGlobal);
    // Watched services that the text does not name are absent from this map.
    const QMap<QString, bool> services = SecurityParsers::servicesEnabled(in.disabledServices);
    // Text that is not the whole list (an error, usage text, output cut
    // short) leaves the services it does not name unknown, not off.
    const bool listRead = SecurityParsers::servicesListed(in.disabledServices);
    // A line naming a watched service in a form not understood says nothing
    // of it: taken as unmentioned, it would read as off.
    QStringList watched{sshService};
    // SSH and the three sharing services: every label either item looks up.
    for (const auto& service : sharingServices)
        watched.append(service.first);
    const QSet<QString> unclear = SecurityParsers::servicesNotUnderstood(in.disabledServices, watched);
    // A sharing service that is unclear only affects the sharing item; SSH is judged on its own
    // below.
    const bool sharingUnderstood = std::none_of(std::begin(sharingServices), std::end(sharingServices),
                                                [&](const auto& service) { return unclear.contains(service.first); });
    // The items' order here is the order of the screen and the report.
    return {
        firewallItem(firewall),
        stealthItem(SecurityParsers::stealthOn(in.stealth), firewall),
        blockAllItem(SecurityParsers::blockAllOn(in.blockAll)),
        fileVaultItem(SecurityParsers::fileVault(in.fileVault)),
        gatekeeperItem(SecurityParsers::gatekeeperOn(in.gatekeeper)),
        sipItem(SecurityParsers::sip(in.sip)),
        updatesItem(in.softwareUpdate, in.appStore),
        remoteLoginItem(listRead, !unclear.contains(sshService), services),
        sharingItem(in, listRead && sharingUnderstood, services),
    };
}

// Only items marked to count are totalled, and only the good verdict counts as good. Of the nine
// built above, block-all is the one marked not to count, so the total is 8.
Score score(const QList<SecurityItem>& items)
{
    Score s;
    for (const SecurityItem& item : items) {
        if (!item.counts)
            continue;
        ++s.total;
        if (item.status == CheckStatus::good)
            ++s.good;
    }
    return s;
}

QString report(const QList<SecurityItem>& items, double date)
{
    // The score line uses the same counting as the screen.
    const Score s = score(items);
    QString out = QStringLiteral("CRVN Portmoor — Mac Security Check\n");
    out += QStringLiteral("by Corvane (CRVN) — ") + VellInfo::makerAddress + u'\n';
    // The check time in the system locale's long date and short time.
    out += QStringLiteral("Checked: ") + checkedAt(date) + u'\n';
    out += QString::number(s.good) + QStringLiteral(" of ") + QString::number(s.total) +
           QStringLiteral(" settings look good.\n\n");
    for (const SecurityItem& item : items) {
        // Each item: title, state, then the user's label for its verdict.
        out += QStringLiteral("■ ") + item.title + QStringLiteral(": ") + item.state + QStringLiteral(" — ") +
               CheckStatuses::label(item.status) + u'\n';
        out += QStringLiteral("  ") + item.explanation + u'\n';
        out += QStringLiteral("  What to do: ") + item.advice + QStringLiteral("\n\n");
    }
    // A closing note after all items.
    out += QStringLiteral(
        "This check reads settings only; it never changes them. It does not replace the security built "
        "into macOS and cannot promise total protection.\n");
    return out;
}

} // namespace SecurityCheck
