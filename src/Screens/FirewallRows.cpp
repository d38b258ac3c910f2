/*
 * Derives the firewall screen's labels and requested changes from security items and app entries.
 * switches() starts from three fixed rows and marks each as known and on from the first item with
 * its id. The other functions map a flag or a path to text or to a FirewallChange.
 */
#include "Screens/FirewallRows.h"

namespace FirewallRows {

QString Switch::stateWord() const
{
    if (!known)
        return QStringLiteral("Unknown");
    return on ? QStringLiteral("On") : QStringLiteral("Off");
}

QString Switch::buttonTitle() const
{
    return on ? QString::fromUtf8("Turn Off\u2026") : QString::fromUtf8("Turn On\u2026");
}

FirewallChange Switch::change() const
{
    // Any id other than these two, "firewall" included, maps to the firewall switch. The new value
    // is always the opposite of on, so an unread switch asks to be turned on.
    if (itemId == u"stealth")
        return FirewallChange::setStealth(!on);
    if (itemId == u"blockall")
        return FirewallChange::setBlockAll(!on);
    return FirewallChange::setFirewall(!on);
}

QList<Switch> switches(const QList<SecurityItem>& items)
{
    QList<Switch> rows{{QStringLiteral("Firewall"), QStringLiteral("firewall")},
                       {QStringLiteral("Stealth mode"), QStringLiteral("stealth")},
                       {QStringLiteral("Block all incoming connections"), QStringLiteral("blockall")}};
    for (Switch& row : rows) {
        for (const SecurityItem& item : items) {
            if (item.id != row.itemId)
                continue;
            row.known = true;
            // An exact match: a state such as "on" or "ON" counts as off.
            row.on = item.state == u"On";
            break;
        }
    }
    return rows;
}

QString countText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" apps");
}

QString appName(const QString& path)
{
    QString p = path;
    // Strips trailing slashes but keeps one character: "/Applications/Mail.app/" gives "Mail.app",
    // while "///" shrinks to "/" and is returned as is.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    if (p == u"/")
        return p;
    // Without any slash lastIndexOf gives −1, so the whole string is the name; an empty path
    // yields an empty name.
    return p.mid(p.lastIndexOf(u'/') + 1);
}

QString pillText(bool allow)
{
    return allow ? QStringLiteral("ALLOW IN") : QStringLiteral("BLOCK INCOMING");
}

QString flipTitle(bool allow)
{
    return allow ? QString::fromUtf8("Block\u2026") : QString::fromUtf8("Allow\u2026");
}

FirewallChange flipChange(const FirewallAppEntry& entry)
{
    return entry.allow ? FirewallChange::blockApp(entry.path) : FirewallChange::allowApp(entry.path);
}

QString rereadTitle(bool checking)
{
    return checking ? QString::fromUtf8("Reading\u2026") : QStringLiteral("Read Again");
}

} // namespace FirewallRows
