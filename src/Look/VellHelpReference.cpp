/*
 * Builds the reference group of help pages and the hidden developer page. Each builder passes an
 * id, a title, a raw-string body and keywords to page(), which decodes the UTF-8 body and runs
 * fill() over it. reference() lists the pages in book order, and VellHelp::userTopics() appends
 * this group after the guide and screen pages. developerNotes() does not use page(), because its
 * body carries one more placeholder, {team}, that fill() leaves alone; it fills the body first and
 * then swaps {team} itself. Other bodies depend on {data} for the data folder, and on {key:…},
 * {shift:…} and {helpkeys} for shortcuts.
 */
#include "Look/VellHelpPages.h"

#include "Look/VellHelp.h"

namespace VellHelpPages {

namespace {

// The unnamed namespace leaves reference() and developerNotes() as the only entry points from
// outside this file.
CRVNHelpTopic menuBar()
{
    // Has no placeholders. The keywords pair spellings such as "menu bar" and "menubar", so both
    // forms are stored with the page.
    return page(QStringLiteral("menu-bar"), QStringLiteral("The menu-bar vell and running in the background"), R"TXT(
Portmoor can keep watching when its window is closed. While it does, a small vell shows in the menu bar.

## The status dot
• Green: watching, nothing waiting.
• Orange: watching, and new-app alerts are waiting for you.
• Gray: monitoring is paused.

## The menu
Click the vell to see how many connections are open right now, today's connections and apps, the current speed and any new apps that connected; click one of those apps to open the Alerts screen. "Open Portmoor" brings the window back. "Pause Monitoring" and "Resume Monitoring" stop and start watching. "Quit CRVN Portmoor" really quits, and monitoring stops until you open the app again.

## Settings
• "Keep watching when the window is closed": on by default. When it is off, closing the window quits the app and the vell leaves the menu bar.
• "Start at login": off by default. When it is on, macOS opens Portmoor each time you log in. It is listed in System Settings → General → Login Items, where you can also remove it.
While the window is closed the Dock icon is hidden, and the menu-bar vell is the way back in.
)TXT",
                {QStringLiteral("menu bar"), QStringLiteral("menubar"), QStringLiteral("background"),
                 QStringLiteral("dock"), QStringLiteral("login"), QStringLiteral("start at login"),
                 QStringLiteral("quit"), QStringLiteral("status dot"), QStringLiteral("window closed")});
}

// Although it belongs to the reference group, its id is "screen-settings", which is what
// VellHelp::screenTopic() returns for a screen id "settings". A Help button using that id
// therefore opens this page.
CRVNHelpTopic settings()
{
    // {data} in the last bullet becomes VellHelp::dataFolderText(): a folder under home shows as a
    // path starting with "~", and it always ends in "/". The parentheses around it stay.
    return page(QStringLiteral("screen-settings"), QStringLiteral("Screen: Settings"), R"TXT(
• "Watch network connections": turns monitoring on or off. While it is off, Portmoor records nothing and raises no alerts.
• "Keep watching when the window is closed": keeps the menu-bar vell and monitoring running after you close the window. On by default; see "The menu-bar vell and running in the background".
• "Start at login": opens Portmoor each time you log in. Off by default.
• History kept for: 30 days, 90 days (default), 1 year or forever. Older connection history is removed automatically at launch and every hour, and "Clear Old History Now" does it at once. Rules, apps and alerts are always kept.
• "Look every … seconds": how often the connection list is read, 1 to 15 seconds; 3 is a good balance. Shorter intervals catch more brief connections and use a little more of your Mac's time.
• "Look up host names": shows names next to addresses by asking your normal DNS server, just as a web browser does.
• "Show pop-up warnings in Notification Center": new-app warnings and other alerts also appear as notifications. Alerts always appear inside the app.
• "Look up who owns internet addresses automatically": off by default. When it is on, Portmoor asks the public internet registry about new internet addresses without waiting for you to press the button; see "Privacy: what stays on your Mac".
• "History and data": where the database lives ({data}), "Export Everything…", "Show in Finder" to open that folder, and "Clear All History…", which removes all recorded connections after asking.
)TXT",
                {QStringLiteral("settings"), QStringLiteral("preferences"), QStringLiteral("interval"),
                 QStringLiteral("dns"), QStringLiteral("privacy"), QStringLiteral("notifications"),
                 QStringLiteral("clear")});
}

// The title is long, so the body literal starts on its own line; the four arguments are the same
// as in every other builder.
CRVNHelpTopic blockingComing()
{
    // Has no placeholders, so fill() only trims this body.
    return page(QStringLiteral("blocking-coming"), QStringLiteral("Blocking outgoing traffic — coming in an update"),
                R"TXT(
To stop an app from sending data, macOS requires a "content filter": a Network Extension that runs as a system extension. Apple lets a developer ship one only after enabling it for the developer's account and signing it in a special way. Portmoor's content filter is written and waiting for that step.

## What happens until then
• You can create Block rules. They are saved, listed with an orange "not enforced yet" warning, and every match raises an alert, so you know each time a blocked destination was reached.
• The connection itself still goes through, and Portmoor never pretends otherwise.

## What happens when the update arrives
• macOS will ask you to allow "CRVN Portmoor" in System Settings → General → Login Items & Extensions (Network Extensions) and to let it filter network content, with an administrator password.
• Your existing Block rules start working with no changes, because the app and the filter use the same rule-matching code. The rule tester shows exactly what will be blocked.
• You can turn the filter off at any time in System Settings, or by uninstalling the app.
)TXT",
                {QStringLiteral("block"), QStringLiteral("blocking"), QStringLiteral("outgoing"),
                 QStringLiteral("system extension"), QStringLiteral("network extension"),
                 QStringLiteral("content filter"), QStringLiteral("update"), QStringLiteral("pending")});
}

// Its keyword list is the group's longest, with twelve entries, each a single lower-case word.
CRVNHelpTopic networkWords()
{
    // The sample addresses are plain text that nothing parses. The '–' ranges and "ff…" pass
    // through fill() untouched, because its regex only reacts to {key:…} and {shift:…}.
    return page(QStringLiteral("network-words"), QStringLiteral("Addresses, ports and protocols explained"), R"TXT(
## Addresses
• Every device on a network has an IP address. The short IPv4 form looks like 192.0.2.15; the longer IPv6 form uses colons, like 2001:db8:85a3::8a2e:370:7334.
• Private addresses (192.168.x.x, 10.x.x.x, 172.16–31.x.x, and IPv6 starting fd) are used only inside homes and offices. Your router hands them out, and they cannot be reached directly from the internet.
• Link-local addresses (169.254.x.x, fe80::) work only on the same cable or Wi-Fi. Devices give themselves one when nothing else hands out addresses.
• Multicast addresses (224.x.x.x and above, ff…) reach many devices at once. Bonjour, AirPlay and printer discovery use them to find things on your network.
• 100.64–127.x.x is shared by many customers of the same internet provider (a carrier network).
• Everything else is on the internet.

## Names (DNS)
People use names and computers use addresses. DNS turns names into addresses, and reverse DNS does the opposite: it asks which name belongs to an address, which is how Portmoor shows names. Not every address has a name, and big companies often use names you would not guess: content-delivery networks serve many different websites from the same machines, under their own names.

## Ports
A port number picks the service on the other computer: 443 is secure web (HTTPS), 80 plain web, 53 DNS, 993 secure email, 5223 Apple push notifications, 22 SSH. The details panel of Live Connections names the common ones.

## Protocols
• TCP: a reliable two-way conversation. Most web and app traffic uses it.
• UDP: quick messages without delivery checks. DNS, calls, video and games use it.
• QUIC: modern secure web traffic over UDP, also known as HTTP/3.
)TXT",
                {QStringLiteral("ip"), QStringLiteral("address"), QStringLiteral("ipv4"), QStringLiteral("ipv6"),
                 QStringLiteral("private"), QStringLiteral("dns"), QStringLiteral("port"), QStringLiteral("tcp"),
                 QStringLiteral("udp"), QStringLiteral("quic"), QStringLiteral("glossary"),
                 QStringLiteral("multicast")});
}

// The id "privacy" is the page that settings() refers to by its title.
CRVNHelpTopic privacy()
{
    // {data} sits inside quotation marks here, so the folder text from dataFolderText() appears
    // quoted, for example "~/Data/".
    return page(QStringLiteral("privacy"), QStringLiteral("Privacy: what stays on your Mac"), R"TXT(
• Everything Portmoor records (history, apps, alerts and rules) is stored only on your Mac, in "{data}". There is no account, no cloud and no tracking, and Portmoor sends nothing about you to anyone.
• Reverse DNS names are looked up through the DNS server your Mac already uses, the same one your browser asks for every website you visit.
• "Who owns this address?" sends that one address to the public internet registry service (RDAP), which passes the question on to the right regional registry when needed. Answers are remembered, so the same network is never asked about twice, and automatic owner lookups are off unless you turn them on in Settings.
)TXT",
                {QStringLiteral("privacy"), QStringLiteral("data"), QStringLiteral("cloud"), QStringLiteral("rdap"),
                 QStringLiteral("registry"), QStringLiteral("whois"), QStringLiteral("tracking"),
                 QStringLiteral("stored")});
}

// The id is "export", not the function's name; only the id is stored in the topic.
CRVNHelpTopic exporting()
{
    // The labels use the single '…' character, which arrives intact only because page() decodes
    // the literal as UTF-8.
    return page(QStringLiteral("export"), QStringLiteral("Exporting your data"), R"TXT(
• "Export Everything…" (on the History or Settings screen) writes seven files into a folder you choose: history, apps, alerts, traffic per minute and rules as CSV files, the rules again as a ".pmrules" file that you can import later or on another Mac, and the Mac Security Check report as text.
• "Export These Rows…" on History saves just what the history list shows, with the period and search you picked.
• "Export Rules…" on Rules saves a ".pmrules" file.
• "Export Report…" on Mac Security Check saves the check as text, for your records or for whoever helps you with your Mac.
CSV files open in Numbers, Excel and any other spreadsheet. Cells that begin with "=", "+", "-" or "@" get a leading apostrophe, so that a spreadsheet never treats them as formulas.
)TXT",
                {QStringLiteral("export"), QStringLiteral("csv"), QStringLiteral("backup"), QStringLiteral("save"),
                 QStringLiteral("numbers"), QStringLiteral("excel"), QStringLiteral("report")});
}

// Each "## " line starts one problem; the body has no placeholders.
CRVNHelpTopic troubleshooting()
{
    // The body mixes straight and curly quotation marks, and both survive decoding with
    // QString::fromUtf8.
    return page(QStringLiteral("troubleshooting"), QStringLiteral("Troubleshooting"), R"TXT(
## The graph and lists stay empty
Check that the sidebar says "Monitoring". If it says paused, press Resume on Live Connections or turn monitoring on in Settings. Portmoor uses Apple's nettop tool; when a message at the top says nettop was not available, it falls back to lsof, which shows only your own apps and no byte counts. If nothing helps, restart your Mac and try again.

## An app shows as a strange short name
macOS reports some background programs by a shortened name, up to 15 letters. When macOS reveals where the program is on disk, the real app name is shown instead.

## No pop-up warnings
Settings → Show pop-up warnings must be on, and System Settings → Notifications → "CRVN Portmoor" must allow notifications. Focus modes can hide them too. Alerts always appear inside the app, whatever the notification settings.

## The firewall buttons don't work
macOS asks for an administrator password, and Cancel changes nothing. Standard (non-admin) users cannot change the firewall. When macOS reports an error, you can change the setting in System Settings → Network → Firewall instead.

## “Couldn't read” in the Security Check
Some settings cannot be read on some Macs, or when the Mac is managed by an organisation. The check says so rather than guessing. The item's button leads to the right page of System Settings, where you can see the setting yourself.

## Host names are missing
Not every address has a name. Turn on "Look up host names" in Settings. Names appear a moment after the address, once the answer arrives.
)TXT",
                {QStringLiteral("problem"), QStringLiteral("not working"), QStringLiteral("empty"),
                 QStringLiteral("help"), QStringLiteral("fix"), QStringLiteral("error"),
                 QStringLiteral("notifications"), QStringLiteral("password"), QStringLiteral("couldn't read")});
}

// Each question is its own "## " section, followed by a one-paragraph answer.
CRVNHelpTopic faq()
{
    // Has no placeholders, so only trimming applies to this body.
    return page(QStringLiteral("faq"), QStringLiteral("Questions and answers"), R"TXT(
## Does Portmoor slow down my Mac?
Hardly. Every few seconds it asks macOS for the connection list, the same information Activity Monitor shows. If you want it to do even less, make the interval longer in Settings.

## Why does macOS itself connect to so many places?
Updates, iCloud, push notifications, certificate and notarization checks and device discovery are all normal. They appear as "Part of macOS".

## Should I block an app I don't recognise?
First find out what it is: click it, see where the program lives, and search the web for its name. Mark it Suspicious to watch it closely in the meantime. Blocking will work once the system extension update arrives.

## Is it safe to Allow something?
Allow only makes Portmoor stay quiet about the app. It gives the app no new permission and changes nothing in macOS.

## Do I still need the macOS Firewall?
Yes. Portmoor watches outgoing traffic; the macOS Firewall guards incoming connections. Use both.

## Does it work with a VPN?
Yes. The VPN app's connection to its server is shown, and the destinations of other apps as the VPN reports them.

## Can it see what websites I visit?
It sees the servers your apps connect to, and their names. It does not see the pages, or anything inside encrypted connections.
)TXT",
                {QStringLiteral("faq"), QStringLiteral("questions"), QStringLiteral("slow"), QStringLiteral("vpn"),
                 QStringLiteral("allow"), QStringLiteral("safe"), QStringLiteral("macos connections")});
}

// The only page in this group with shortcut placeholders, so fill()'s regex pass does most of its
// work here.
CRVNHelpTopic shortcuts()
{
    // "{key:1} … {key:9}" becomes key("1") … key("9"); "{key:+}" captures "+" as the key, and
    // "{shift:E}" calls key("E", true). {helpkeys} is replaced first with the native text of every
    // help shortcut joined by " or ": two shortcuts A and B read "A or B", and none leaves an
    // empty string.
    return page(QStringLiteral("shortcuts"), QStringLiteral("Keyboard shortcuts and menus"), R"TXT(
• {key:1} … {key:9} — switch screens (Go menu): Vell, Live Connections, Apps, Rules, Alerts, History, Mac Security Check, macOS Firewall, Settings.
• {key:N} — New Rule…
• {shift:E} — Export Everything…
• {key:R} — Check Mac security again.
• {key:+} / {key:-} / {key:0} — zoom in, zoom out, actual size (View menu).
• {helpkeys} — this Help.
• Theme menu — choose a color theme.
)TXT",
                {QStringLiteral("keyboard"), QStringLiteral("shortcuts"), QStringLiteral("menu"),
                 QStringLiteral("keys"), QStringLiteral("command")});
}

} // namespace

// The braced list is the group's book order, with settings() right after menuBar(), as the header
// states.
QList<CRVNHelpTopic> reference()
{
    return {menuBar(),         settings(), blockingComing(), networkWords(), privacy(), exporting(),
            troubleshooting(), faq(),      shortcuts()};
}

// Built here rather than through page() because of the extra {team} step.
// VellHelp::developerNotes() keeps the result, and topics() adds it only while
// VellPrefs::devNotes() is on.
CRVNHelpTopic developerNotes()
{
    // fill() runs first on the whole body and handles {data}. It leaves {team} as written, because
    // that name is neither one of its fixed replacements nor a match for its regex.
    const QString body = fill(QString::fromUtf8(R"TXT(
This page is shown only when the preference "pm.showDeveloperNotes" is set, and it is read at launch.

## Signing
• Release builds are signed with the maker's Developer ID Application certificate, team identifier {team}, and notarized by Apple before they are published.
• The content filter that will enforce Block rules ships as a system extension signed with the same Developer ID and team identifier. macOS loads it only when the app and the extension carry the same team.

## Checking a build
• "--selftest" runs the built-in self-test and prints one line per check.
• "--pm-snapshot" draws the screens and the help pages as pictures into a folder, with lettered tiles instead of app icons.
• The database lives in the data folder ({data}); the environment variable PM_DB_PATH points the program at another file for testing.
)TXT"));
    // QString(body) makes a modifiable copy, since replace() cannot work on the const body. The
    // braces give the topic's four members in the same order that page() uses.
    return {QStringLiteral("developer-notes"),
            QStringLiteral("Developer notes"),
            QString(body).replace(QStringLiteral("{team}"), VellHelp::developerTeamID),
            {QStringLiteral("developer"), QStringLiteral("signing"), QStringLiteral("notarization"),
             QStringLiteral("self-test")}};
}

} // namespace VellHelpPages
