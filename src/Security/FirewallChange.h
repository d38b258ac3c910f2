#pragma once

#include <QString>

// One change to the macOS Application Firewall: a switch (firewall, stealth
// mode, block-all) turned on or off, or an app allowed, blocked or removed.
class FirewallChange {
public:
    enum class Kind { setFirewall, setStealth, setBlockAll, allowApp, blockApp, removeApp };

    static FirewallChange setFirewall(bool on) { return {Kind::setFirewall, on, {}}; }
    static FirewallChange setStealth(bool on) { return {Kind::setStealth, on, {}}; }
    static FirewallChange setBlockAll(bool on) { return {Kind::setBlockAll, on, {}}; }
    static FirewallChange allowApp(const QString& path) { return {Kind::allowApp, false, path}; }
    static FirewallChange blockApp(const QString& path) { return {Kind::blockApp, false, path}; }
    static FirewallChange removeApp(const QString& path) { return {Kind::removeApp, false, path}; }

    Kind kind() const { return kind_; }
    bool isAppChange() const { return kind_ >= Kind::allowApp; }
    // The switch's new state (switch changes only).
    bool on() const { return on_; }
    // The app's path (app changes only).
    const QString& path() const { return path_; }

    // What the change does, in the user's words ("Turn stealth mode on",
    // "Block incoming connections to My App.app", ...).
    QString title() const;

    friend bool operator==(const FirewallChange&, const FirewallChange&) = default;

private:
    FirewallChange(Kind kind, bool on, const QString& path) : kind_(kind), on_(on), path_(path) {}
    Kind kind_;
    bool on_;
    QString path_;
};
