#pragma once

#include "Security/FirewallAppEntry.h"
#include "Security/FirewallChange.h"
#include "Security/SecurityItem.h"

#include <QList>
#include <QString>

// What the macOS Firewall screen shows for its three switches and its app
// list, worked out from the last Security Check apart from any widget.
namespace FirewallRows {

// One of the firewall's three global switches as the last check read it.
struct Switch {
    QString title;      // "Firewall", "Stealth mode", "Block all incoming connections"
    QString itemId;     // "firewall", "stealth", "blockall"
    bool known = false; // the check holds an item with that id
    bool on = false;    // known, and its state is exactly "On"
    // "On", "Off", or "Unknown" without an item.
    QString stateWord() const;
    // "Turn Off…" when on, else "Turn On…".
    QString buttonTitle() const;
    // The change the button asks for: the switch turned the other way.
    FirewallChange change() const;
    // Only a switch that was read can be changed, and not while a change runs.
    bool buttonEnabled(bool firewallBusy) const { return known && !firewallBusy; }
};

// The three switches in screen order, from the check's items (the first item
// with each id counts).
QList<Switch> switches(const QList<SecurityItem>& items);

// The panel title's trailing text: the count and " apps", also for one entry.
QString countText(qsizetype count);
// The app's name: the last component of its path (a bundle keeps its
// extension; trailing slashes do not count).
QString appName(const QString& path);
// "ALLOW IN" or "BLOCK INCOMING".
QString pillText(bool allow);
// "Block…" for an allowed entry, "Allow…" for a blocked one.
QString flipTitle(bool allow);
// The change the flip button asks for.
FirewallChange flipChange(const FirewallAppEntry& entry);
// "Reading…" while a check runs, else "Read Again".
QString rereadTitle(bool checking);

} // namespace FirewallRows
