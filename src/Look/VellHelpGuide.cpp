/*
 * Builds the four opening pages of the help book, each from an id, a title, a raw-string body and
 * a list of keywords. Each builder hands its text to page(), which decodes it as UTF-8 and runs
 * fill() on it, so braced placeholders become this system's own texts. guide() returns the pages
 * in the order the book shows them, and VellHelp::userTopics() puts this group before the screen
 * and reference groups. The builders redo all their work on every call; only userTopics() keeps
 * the result.
 */
#include "Look/VellHelpPages.h"

namespace VellHelpPages {

namespace {

// The unnamed namespace leaves guide() as the only way to reach these builders from outside this
// file.
CRVNHelpTopic start()
{
    // The raw-string delimiter TXT lets the body hold quotes, parentheses and apostrophes without
    // escapes; the body must never contain the closing sequence itself. {honesty} stands alone in
    // its paragraph, so fill() puts VellInfo::honestyLine there as a paragraph of its own.
    return page(QStringLiteral("start"), QStringLiteral("Welcome — start here"), R"TXT(
CRVN Portmoor shows you, live, which apps on your Mac use the network, where they connect and how much data they send and receive. It warns you the first time an app connects, keeps a searchable history of every connection, checks the security settings built into macOS and lets you manage the macOS Firewall from one place.

## Your first five minutes
• Open the Vell screen. Within a few seconds it starts drawing the live traffic graph: one line for data coming in, one for data going out.
• On its first run Portmoor notes every app that is already using the network and lists them under Apps as "Already here". You get no alerts for these apps, because they were there before Portmoor was.
• From then on, the first connection of any other app brings a pop-up warning with two buttons, "Allow" and "Mark Suspicious". You can also leave it and decide later in the Alerts screen.
• Open Mac Security Check to see which of your Mac's own protections are on. Each item has a button that opens the right page of System Settings, so you can change it there yourself.
• Open Live Connections to see every connection right now. Click one to see its details: where the program lives, the full address, what the port is usually used for and how much data has moved.

## What Portmoor is — and isn't
{honesty}

In this version Portmoor watches, explains, warns and records. It does not stop outgoing traffic yet: that needs a content filter that Apple has to approve, and it will come in a free update. Rules marked Block are saved and reported, but they are not enforced, and the app says so wherever a Block rule is shown.

## Getting around
• The sidebar on the left switches screens. The Help button at the top right of every screen opens the help page for that screen.
• The Theme menu changes the colors, and the View menu zooms the whole window from 85% to 200%.
• The Help menu opens this guide. Type in the search box at the top left of the help window to find any page; every word you type must appear on the page, in any order.
)TXT",
                {QStringLiteral("begin"), QStringLiteral("welcome"), QStringLiteral("first"),
                 QStringLiteral("quick start"), QStringLiteral("overview"), QStringLiteral("tour")});
}

// Has no placeholders, so fill() only trims this body; the '→' arrows survive because page()
// decodes the bytes as UTF-8.
CRVNHelpTopic firewallBasics()
{
    // Keywords are stored alongside the body in the topic. Multi-word entries such as "what is"
    // stay as single entries.
    return page(QStringLiteral("firewall-basics"), QStringLiteral("How firewalls work (in plain words)"), R"TXT(
A firewall is a gatekeeper. It looks at each connection a program opens to another computer and decides whether that connection may go ahead. It does not look at what you do with the program; it only decides who may talk to whom.

## Two directions
• Incoming connections: another computer reaches your Mac. Examples are a shared folder that a colleague opens, or a game that your friends join. A typical Mac needs very few of these, and every one is a door that someone else could knock on.
• Outgoing connections: an app on your Mac reaches out to another computer. A browser loading a page, a mail app fetching new mail and an app checking for updates are all outgoing. Almost everything you do online is outgoing.

## Two kinds of firewall
• The incoming firewall that macOS has built in (System Settings → Network → Firewall). It is an application firewall: it decides which apps may accept connections from outside. Portmoor's macOS Firewall screen shows its settings and lets you change them.
• An outgoing application firewall, which macOS does not include. Apps like Portmoor add it so that you can see, and later control, which apps send data out and where to.

## What a firewall can't do
A firewall decides WHO may connect. It does not scan files for viruses. It cannot stop you from typing your password into a fake website, because your browser is allowed to connect to websites. It cannot protect data that an app is allowed to send: if you let a program talk to the internet, the firewall has no say in what it sends.

That is why macOS also has Gatekeeper, XProtect, System Integrity Protection and FileVault. Each one covers a different kind of risk. Mac Security Check explains them and shows whether they are on.
)TXT",
                {QStringLiteral("firewall"), QStringLiteral("what is"), QStringLiteral("explain"),
                 QStringLiteral("incoming"), QStringLiteral("outgoing"), QStringLiteral("gatekeeper"),
                 QStringLiteral("basics")});
}

// Like firewallBasics(), this body has no placeholders and reaches the topic as written apart from
// trimming.
CRVNHelpTopic macosSecurity()
{
    // Keywords are lower case, including short forms such as "sip" that the body spells out in
    // full.
    return page(QStringLiteral("macos-security"), QStringLiteral("How macOS keeps your Mac safe"), R"TXT(
macOS protects your Mac in layers. No single layer catches everything, so all of them should stay on. When one layer misses something, the next one often stops it.

## The layers
• Gatekeeper: apps you download must come from identified developers and be notarized by Apple before they open for the first time. An app that fails this check is stopped, and macOS tells you why.
• XProtect: Apple's built-in malware scanner. It checks apps when they open and is updated quietly in the background with "security responses and system files".
• System Integrity Protection (SIP): locks the core of macOS so that nothing can change it, even a program that knows the administrator password.
• FileVault: encrypts the startup disk. If your Mac is lost or stolen, nobody can read your files without your password or recovery key.
• The macOS Firewall: controls incoming connections, so that only the apps you allow can accept connections from other computers.
• Software updates: automatic updates keep your Mac protected. Most security fixes arrive this way, often within days of a problem becoming known.
• Privacy & Security permissions: apps must ask before they use the camera, the microphone, your location, your contacts, your files and more. You can see and withdraw these permissions in System Settings.

## Where Portmoor fits
Portmoor adds visibility. It shows the outgoing side that macOS does not show: which apps connect, where to and how much they send. It alerts you about new apps, and its Mac Security Check reads whether the layers above are on and explains each one. Portmoor works alongside macOS security and does not replace any of it.
)TXT",
                {QStringLiteral("security"), QStringLiteral("layers"), QStringLiteral("xprotect"),
                 QStringLiteral("gatekeeper"), QStringLiteral("sip"), QStringLiteral("filevault"),
                 QStringLiteral("protection"), QStringLiteral("macos")});
}

// The id "can-cannot" closes this group, matching the header's range "start" to "can-cannot".
CRVNHelpTopic canCannot()
{
    // The body opens directly with a "## " section line, with no introductory paragraph. The
    // keyword "can't" uses a straight apostrophe.
    return page(QStringLiteral("can-cannot"), QStringLiteral("What Portmoor can and cannot do"), R"TXT(
## It can
• Show every connection of every app, parts of macOS included, with its destination, port, protocol and the data it used.
• Recognise apps, and show the helper programs inside an app as the app itself, so one browser appears as one app and not as a dozen processes.
• Warn you the first time an app connects, with "Allow" and "Mark Suspicious", both in the app and in Notification Center.
• Alert you when a connection matches an Alert rule, or when an app you marked suspicious reaches a new destination.
• Keep a searchable history, draw charts of your traffic and of the busiest apps, and export everything as CSV files.
• Read and explain the state of the macOS Firewall, stealth mode, FileVault, Gatekeeper, System Integrity Protection, automatic updates, Remote Login and the sharing services.
• Change the macOS Firewall settings (on or off, stealth mode, block all, allow or block incoming connections for an app), after macOS asks for the administrator password.

## It cannot (yet)
• Stop outgoing connections. Block rules are saved and reported, but the connection still happens until Portmoor's system extension arrives in an update.
• See inside encrypted connections (HTTPS). Portmoor sees who your Mac talks to and how much, not what is said.
• Catch connections that start and finish between two looks, which happen every 3 seconds by default. Lower the interval in Settings for more detail.
• Watch while it is not running. It watches while its window is open or its vell is in the menu bar; Start at login starts it with your Mac.
• Find viruses or remove malware. Use the protections built into macOS for that, and keep them on.
• Promise total protection. No app can.

## It never
• It never changes a Mac setting without you clicking a button and macOS asking for your password.
• It never sends your history anywhere: everything stays on your Mac. The only optional internet lookup is "Who owns this address?", which asks the public internet registry about one address when you press it (or automatically, if you turn that on in Settings).
)TXT",
                {QStringLiteral("limits"), QStringLiteral("can't"), QStringLiteral("cannot"),
                 QStringLiteral("features"), QStringLiteral("capabilities"), QStringLiteral("block"),
                 QStringLiteral("honest")});
}

} // namespace

// The braced list fixes the group's order; reordering it reorders the pages in userTopics() and
// therefore in the book.
QList<CRVNHelpTopic> guide()
{
    // Each call constructs all four topics afresh and runs fill() four times, each time reading
    // the help shortcuts and the data folder.
    return {start(), firewallBasics(), macosSecurity(), canCannot()};
}

} // namespace VellHelpPages
