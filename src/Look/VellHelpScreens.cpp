/*
 * Builds the help topics that describe each screen of the app, plus one topic on how rules are
 * matched. Each private function returns one topic by passing page() four things: an id, a title,
 * a body written as a raw string literal, and a list of search words. screens() is the only
 * function visible outside the file, and it calls all nine in a fixed order. The bodies are plain
 * text, with lines starting "## " as headings and lines starting "•" as list items. Several bodies
 * describe behaviour that AlertEngine::observe implements, so a change to one can leave the other
 * describing something else.
 */
#include "Look/VellHelpPages.h"

namespace VellHelpPages {

namespace {

// Dashboard topic. The body walks the screen from top to bottom, so if the dashboard's sections
// are reordered, the bullet lines need the same reordering to stay accurate.
CRVNHelpTopic vell()
{
    // The raw string starts right after the TXT( delimiter, so the body begins with a newline and
    // ends with one before )TXT. The delimiter lets the text hold quotes and parentheses without
    // escapes. The braced list at the end holds the topic's search words, all in lower case.
    return page(QStringLiteral("screen-vell"), QStringLiteral("Screen: Vell (the dashboard)"), R"TXT(
The Vell screen is the overview: what your Mac is doing on the network right now, and how its security settings look. From top to bottom:
• The live traffic graph. The cool line is incoming data, the warm line outgoing data. The newest reading is on the right, and the graph holds the last few minutes. The scale grows with the traffic and uses a square-root curve, so small traffic stays visible next to big downloads. The number under the graph is the top of the scale.
• Connections right now: how many connections your Mac has open to other computers. Programs talking to each other inside your Mac are not counted.
• Apps using the network now, and how many apps Portmoor has seen in total since it started watching.
• Open alerts: alerts that are waiting for your decision. The Alerts item in the sidebar takes you to them.
• Listening for incoming: apps that are waiting for other computers to connect to them.
• Mac Security Check: how many of your Mac's protections look good, with a quick list of them. The full check, with explanations, is on its own screen.
• "Busiest apps · last hour": the apps that moved the most data in the last hour, split into incoming and outgoing.
• Latest alerts: the five newest, whether or not you have decided about them.
)TXT",
                {QStringLiteral("dashboard"), QStringLiteral("overview"), QStringLiteral("graph"),
                 QStringLiteral("home"), QStringLiteral("vell")});
}

// Topic for Live Connections, organised under four headings that follow the parts of the screen:
// columns, tools, the details panel and the panel of listening apps.
CRVNHelpTopic live()
{
    // The refresh period of 3 seconds is fixed text; nothing here reads the Settings value, so the
    // sentence stays the same whatever interval a user picks. Words such as "loopback",
    // "listening" and "details" are in the search list because they name sections of this body.
    return page(QStringLiteral("screen-live"), QStringLiteral("Screen: Live Connections"), R"TXT(
Live Connections lists every connection on your Mac right now, busiest first. The list refreshes at every look, every 3 seconds unless you change it in Settings.

## Columns
• App: the app that owns the connection. Helper programs are shown as their main app.
• Destination: the other computer's name when it has one, its address and the port.
• Kind: Internet, Your local network, Local link, Multicast, or Carrier network. Each one is explained in plain words when you point at it, and in "Addresses, ports and protocols explained".
• Proto: TCP (most web and app traffic), UDP (name lookups, calls, video, games) or QUIC (modern secure web traffic).
• "↓ In / ↑ Out": the speed of the connection right now, in each direction.
• Rule: the rule that applies to this connection, if there is one.

## Tools
• Search: type part of an app name, host name, address, port or protocol. Several words narrow the list: every word must match.
• "All / Internet / Local network": show only some kinds of connection.
• "This Mac (loopback)": traffic between programs on your Mac. It is hidden unless you switch it on, and it is never recorded in History.
• "Pause / Resume": stop or restart monitoring. While paused, nothing is recorded and no alerts are raised.

## Details panel
Click a connection to see the details: the program's location on disk, its process id, the full address, what the port is usually used for, how long the connection has been open and the bytes so far. For internet addresses, "Who owns this address?" asks the public internet registry which company or network the address belongs to. "Make a Rule…" opens the rule editor, already filled in for this app and destination.

## Apps accepting incoming connections
The panel at the bottom lists the apps that are listening for connections from other computers, with the port each one listens on. "This Mac only" means that only programs on your Mac can reach it; the others can be reached from the network, if the macOS Firewall lets them.
)TXT",
                {QStringLiteral("live"), QStringLiteral("connections"), QStringLiteral("now"),
                 QStringLiteral("current"), QStringLiteral("columns"), QStringLiteral("loopback"),
                 QStringLiteral("listening"), QStringLiteral("owner"), QStringLiteral("details")});
}

// Topic for the Apps screen. Its statuses line up with what AlertEngine::observe does. An app
// first seen while learning gets no alert. An app matching an Allow rule written for that same app
// starts as allowed. Any other first sighting raises the single new-app alert.
CRVNHelpTopic apps()
{
    // The "Suspicious" line describes the once-a-day limit that observe applies through
    // firstToday. Its key joins the alert kind, the app key, the destination label and the local
    // day, so a second connection to the same host and port on the same day raises nothing.
    return page(QStringLiteral("screen-apps"), QStringLiteral("Screen: Apps"), R"TXT(
Apps lists every app that Portmoor has seen using the network, newest activity first.

## Status
• "Already here": the app was using the network when Portmoor first started, so it was not announced.
• "New": the app connected for the first time later, and an alert was raised.
• "Allowed": you chose Allow. An Allow rule for the app was created, so it stays quiet.
• "Suspicious": you chose Mark Suspicious. Every time the app connects to a destination it has not used before that day, an alert is raised.

## Buttons
• "Allow": trust the app. This adds an Allow rule for it.
• "Suspicious": flag the app, so you hear about every new place it connects to.
• "Rule…": open the rule editor for this app, to write a rule for one destination or port.

Kind tells you whether the program is part of macOS, an app or a command-line program. The totals add up all the data the app has sent and received since monitoring began.

## Checking a suspicious app
• Look at "Program" in the details panel of Live Connections: it shows where the program is on disk. An unfamiliar program in a hidden folder deserves a closer look.
• Search the web for the program's name together with "Mac". Most background programs belong to software you installed, and a quick search tells you which.
• If you do not need it, quit it and move it to the Trash. If you think your Mac may be infected, update macOS and ask a professional for help.
)TXT",
                {QStringLiteral("apps"), QStringLiteral("status"), QStringLiteral("new"), QStringLiteral("allowed"),
                 QStringLiteral("suspicious"), QStringLiteral("already here"), QStringLiteral("trust")});
}

// Topic for the Rules screen: the three actions, the rule list, import and export, and the rule
// tester.
CRVNHelpTopic rules()
{
    // The "Alert me" and Block lines match observe. An alert rule raises at most one rule alert
    // per app, destination and day. A block rule that is not enforced raises a "Block rule matched
    // (not enforced yet)" alert under the same daily limit, while the connection goes on. The
    // {pending} token is handed to page() exactly as written.
    return page(QStringLiteral("screen-rules"), QStringLiteral("Screen: Rules"), R"TXT(
Rules tell Portmoor what to do when an app connects somewhere. Each rule has one of three actions:
• "Allow": stay quiet about matching connections.
• "Alert me": tell you, by pop-up and in the Alerts list, once per app and destination per day.
• Block: {pending}. Block rules are saved, shown with an orange warning and raise an alert each time one matches, but the connection is NOT stopped yet.

## The list
Each rule shows whether it is on (the switch), its action, the app, the destination, the port and the protocol. "Edit…" changes a rule, and "Delete" removes it after asking you. A rule that is switched off is kept but ignored.

## Import and export
"Export Rules…" saves all your rules to a ".pmrules" file, which is readable JSON. "Import Rules…" adds the rules of such a file to your own and never replaces them. A file with even one bad rule is refused completely, so nothing half-imports; the message says which rule was wrong.

## Rule tester
Type a destination, pick an app (and a port if you want), and the tester shows which rule would decide that connection. Use it to check a new rule before you rely on it.
)TXT",
                {QStringLiteral("rules"), QStringLiteral("allow"), QStringLiteral("alert"), QStringLiteral("block"),
                 QStringLiteral("import"), QStringLiteral("export"), QStringLiteral("tester"),
                 QStringLiteral("pmrules")});
}

// The only topic here without the "screen-" id prefix, since it explains rule matching rather than
// a single screen.
CRVNHelpTopic rulesHow()
{
    // The examples use the address blocks and domain reserved for documentation. The /24 count
    // works out as 32 − 24 = 8 free bits, so 2⁸ = 256 addresses; /32 leaves no free bits, so one
    // address. The "No rule?" section corresponds to observe running with no rule, where only the
    // new-app and suspicious checks can raise an alert.
    return page(QStringLiteral("rules-how"), QStringLiteral("How rules are matched"), R"TXT(
A rule has four parts: which app (or any app), which destination, which port (or any port), and which protocol (TCP, UDP or both).

## Destinations you can type
• "*" means anywhere.
• An exact host name, such as updates.example.com, matches that name only.
• "*." followed by a domain, such as *.example.com, matches the domain itself and every name under it (www.example.com, mail.example.com).
• An exact address, either IPv4 such as 203.0.113.7 or IPv6 such as 2001:db8::7.
• A whole range written "network/prefix", such as 198.51.100.0/24 or 2001:db8::/32. The number after the slash says how many leading bits of the address must match: /8 is huge, /24 is 256 addresses, /32 is one address. This is also called CIDR notation.

Host names come from reverse DNS. Big services use many names and many addresses, and some addresses have no name at all, so rules by address or range are the most reliable and rules by name the most readable.

## When several rules match: the most specific wins
• A rule for one app beats a rule for any app.
• An exact address beats an exact name, which beats a name pattern, which beats a range, which beats "anywhere". Longer patterns and narrower ranges beat broader ones.
• A rule with a port beats one without, and a rule with a protocol beats one without.
• If two rules are exactly as specific, the safer one wins: Block, then Alert me, then Allow.

## No rule?
If no rule matches, a known app connects quietly, and a new app gets its one first-time alert.

## Things a rule can't do
A rule can't allow everything for every app: that would hide all new-app alerts, so the editor refuses it. And until the system extension arrives, a rule can't actually block a connection; a Block rule raises an alert instead.
)TXT",
                {QStringLiteral("matching"), QStringLiteral("specific"), QStringLiteral("priority"),
                 QStringLiteral("order"), QStringLiteral("cidr"), QStringLiteral("range"), QStringLiteral("wildcard"),
                 QStringLiteral("pattern"), QStringLiteral("host name"), QStringLiteral("port"),
                 QStringLiteral("protocol")});
}

// Topic for the Alerts screen and pop-up warnings. Four of its five kinds are the AlertKind values
// used in observe (newApp, rule, blockPending, suspicious); the "Information" kind is never raised
// by observe.
CRVNHelpTopic alerts()
{
    // The titles quoted in the body are the same strings observe builds: "New app connecting: ",
    // "Block rule matched (not enforced yet): " and "Suspicious app connected: ". Renaming one in
    // observe leaves the help quoting the old title. The per-look limit stated here is the one
    // deliver() applies through notificationsPerLook, and this text repeats it as a fixed number.
    return page(QStringLiteral("screen-alerts"), QStringLiteral("Screen: Alerts and pop-up warnings"), R"TXT(
Alerts are listed newest first. "Waiting for you" shows the alerts you have not decided about yet, and "All alerts" shows everything.

## Kinds of alert
• "New app connecting": the first time an app connects, exactly once per app. The buttons are "Allow", "Mark Suspicious" and "Dismiss"; Dismiss closes the alert and decides nothing.
• "Rule alert": a connection matched one of your Alert me rules.
• "Block rule matched (not enforced yet)": a connection matched a Block rule and still went through. See "Blocking outgoing traffic — coming in an update".
• "Suspicious app connected": an app you marked suspicious reached a destination it had not used before that day.
• "Information": a note from Portmoor, for example the one made when it first learned the apps already on your Mac.

## Pop-up warnings
New alerts also appear as a card in the top-right corner of the window and in Notification Center; new-app warnings carry the "Allow" and "Mark Suspicious" buttons there too. To avoid floods, at most three notifications are shown per look, and everything is always in the Alerts list. You can switch notifications off in Settings, or in System Settings → Notifications.
)TXT",
                {QStringLiteral("alerts"), QStringLiteral("warnings"), QStringLiteral("popup"),
                 QStringLiteral("pop-up"), QStringLiteral("notification"), QStringLiteral("allow"),
                 QStringLiteral("suspicious"), QStringLiteral("dismiss")});
}

// Topic for History: how rows are stored, the period picker, search, the chart, top apps, export
// and how long history is kept.
CRVNHelpTopic history()
{
    // Storing one row per app, destination, protocol and day means a connection seen in many looks
    // on one day adds to one row's byte total and look count, rather than adding rows. The chart's
    // bucket size depends on the period: 15 minutes for today, 3 hours for 7 days, and one day
    // otherwise.
    return page(QStringLiteral("screen-history"), QStringLiteral("Screen: History"), R"TXT(
History records every connection Portmoor sees. It keeps one row per app, destination, protocol and day, with the bytes added up and the number of looks the connection appeared in, so a busy day stays small on disk.
• "Today / 7 days / 30 days / Everything" picks the period the screen shows.
• The search covers the app, host name, address, port or protocol. Several words narrow the list: every word must match.
• The traffic chart shows incoming and outgoing data in MB per 15 minutes (today), per 3 hours (7 days) or per day.
• Top apps shows which apps moved the most data in the period.
• "Export These Rows…" saves what the list shows as a CSV file. "Export Everything…" saves all history, apps, alerts, traffic, rules and the security report.
History stays on your Mac. By default it keeps 90 days; you can choose 30 days, 1 year or forever in Settings, where "Clear Old History Now" and "Clear All History…" also live. Loopback connections, between programs on your own Mac, are not recorded.
)TXT",
                {QStringLiteral("history"), QStringLiteral("past"), QStringLiteral("log"), QStringLiteral("search"),
                 QStringLiteral("chart"), QStringLiteral("export"), QStringLiteral("csv"), QStringLiteral("records")});
}

// Topic for the Mac Security Check screen: the protections it reads, how the score counts them,
// and the read-only tools it names as its sources.
CRVNHelpTopic security()
{
    // The body names specific command-line tools and preference files as the sources of each
    // reading, so a change to how a setting is read calls for this paragraph to change too. It
    // also states two rules the screen keeps: unreadable items show "Couldn't read", and the
    // block-all setting is shown but left out of the score.
    return page(QStringLiteral("screen-security"), QStringLiteral("Screen: Mac Security Check"), R"TXT(
Mac Security Check reads the settings of the protections built into macOS and explains each one. It never changes anything: its buttons only open the right page of System Settings, or Apple's own article where there is no such page.

## What it checks
• The macOS Firewall: on or off, for incoming connections.
• Stealth mode: whether your Mac stays silent when other computers probe it.
• Block all incoming connections: shown for information. It is not counted in the score, because it breaks sharing.
• FileVault: whether the startup disk is encrypted.
• Gatekeeper: whether apps must be identified and notarized before they open.
• System Integrity Protection: whether the core of macOS is locked. If it is off, only macOS Recovery can turn it back on.
• Automatic updates: checking, downloading, security responses and macOS updates, and App Store apps if your Mac records that setting.
• Remote Login (SSH): whether other computers can log in to your Mac's command line.
• Sharing services: Screen Sharing, File Sharing, Remote Apple Events, Printer Sharing and Internet Sharing.

## The score
The line in the form "7 of 9 look good" counts the items marked "Looks good". Items marked "Worth a look" are not wrong, just worth deciding on: you may need File Sharing at home, for example. "Export Report…" saves the whole check as a text file.

## How it reads them
Portmoor asks Apple's own command-line tools, in read-only mode: socketfilterfw --get…, fdesetup status, spctl --status, csrutil status, launchctl print-disabled and cupsctl. It also reads the Software Update preference files. What cannot be read is reported as "Couldn't read" rather than guessed.
)TXT",
                {QStringLiteral("security check"), QStringLiteral("score"), QStringLiteral("filevault"),
                 QStringLiteral("gatekeeper"), QStringLiteral("sip"), QStringLiteral("updates"),
                 QStringLiteral("sharing"), QStringLiteral("remote login"), QStringLiteral("ssh"),
                 QStringLiteral("stealth")});
}

// Topic for the macOS Firewall screen, which, unlike the Security Check screen, changes settings.
// It covers the three switches, the per-app list and the state of outgoing blocking.
CRVNHelpTopic firewall()
{
    // The body stresses that this firewall handles incoming connections only. It refers to the
    // outgoing-blocking topic by title, in curly quotes, so that title has to match the other
    // topic's exactly. "password" and "administrator" are search words because every change here
    // goes through the system password window.
    return page(QStringLiteral("screen-firewall"), QStringLiteral("Screen: macOS Firewall"), R"TXT(
This screen manages the Application Firewall built into macOS. It controls INCOMING connections only: which apps may accept connections from other computers.

## Switches
• Firewall: turns the macOS Firewall on or off. On is recommended.
• Stealth mode: your Mac does not answer probes, such as the "ping" other computers use to find machines on a network. Recommended on laptops and on public Wi-Fi.
• Block all incoming connections: refuses everything except basic services such as getting a network address. Sharing stops working while it is on.
Each button asks macOS to make the change with Apple's own tool. macOS shows its standard password window, and Cancel changes nothing. Portmoor never sees your password. Afterwards the screen reads the settings again to show the result.

## Apps in the macOS Firewall list
Apps that asked to accept incoming connections are listed with "Allow incoming" or "Block incoming". "Block…" and "Allow…" switch an app. "Remove…" takes it off the list; macOS asks again the next time the app wants incoming connections. "Add an App…" adds an app with incoming connections blocked.

## Outgoing blocking
{pending}. See “Blocking outgoing traffic — coming in an update”.
)TXT",
                {QStringLiteral("macos firewall"), QStringLiteral("socketfilterfw"), QStringLiteral("stealth"),
                 QStringLiteral("block all"), QStringLiteral("incoming"), QStringLiteral("password"),
                 QStringLiteral("administrator")});
}

} // namespace

// Builds every topic again on each call and returns them in a fixed order: dashboard, Live
// Connections, Apps, Rules, rule matching, Alerts, History, Security Check, Firewall. The matching
// topic therefore sits directly after Rules.
QList<CRVNHelpTopic> screens()
{
    return {vell(), live(), apps(), rules(), rulesHow(), alerts(), history(), security(), firewall()};
}

} // namespace VellHelpPages
