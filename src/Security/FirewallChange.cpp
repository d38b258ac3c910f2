/*
 * Words each firewall change as a title for the user; app changes name the app by the last
 * component of its path.
 */
#include "Security/FirewallChange.h"

namespace {

// The last component of a file path; trailing slashes are not a component.
QString appName(const QString& path)
{
    qsizetype end = path.size();
    // end > 1 keeps the first character, so "///" trims to "/". Example: "/Applications/My
    // App.app/" trims to "/Applications/My App.app" and gives "My App.app".
    while (end > 1 && path[end - 1] == u'/')
        --end;
    const QStringView trimmed = QStringView(path).first(end);
    if (trimmed == u"/")
        return QStringLiteral("/");
    // With no slash lastIndexOf gives -1, so the whole text is kept: "x" gives "x", "" gives "".
    return trimmed.sliced(trimmed.lastIndexOf(u'/') + 1).toString();
}

} // namespace

QString FirewallChange::title() const
{
    switch (kind_) {
    case Kind::setFirewall:
        return on_ ? QStringLiteral("Turn the macOS Firewall on") : QStringLiteral("Turn the macOS Firewall off");
    case Kind::setStealth:
        return on_ ? QStringLiteral("Turn stealth mode on") : QStringLiteral("Turn stealth mode off");
    case Kind::setBlockAll:
        return on_ ? QStringLiteral("Block all incoming connections")
                   : QStringLiteral("Stop blocking all incoming connections");
    case Kind::allowApp: return QStringLiteral("Allow incoming connections to ") + appName(path_);
    case Kind::blockApp: return QStringLiteral("Block incoming connections to ") + appName(path_);
    // removeApp leaves the switch; its title is built after it.
    case Kind::removeApp: break;
    }
    return QStringLiteral("Remove ") + appName(path_) + QStringLiteral(" from the firewall list");
}
