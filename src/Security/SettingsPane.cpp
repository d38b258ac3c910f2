/*
 * Gives fixed lists of System Settings addresses for the security-related panes, plus one web
 * page. Each list is built once, on the first call, and is kept for the rest of the program. Each
 * pane list holds two addresses: the newer settings-extension form first and the older
 * preference-pane form second.
 */
#include "Security/SecurityItem.h"

namespace SettingsPane {

namespace {

// Turns each Latin-1 address text into a QUrl and keeps the given order.
QList<QUrl> urls(std::initializer_list<const char*> addresses)
{
    QList<QUrl> out;
    for (const char* a : addresses)
        out.append(QUrl(QString::fromLatin1(a)));
    return out;
}

} // namespace

const QList<QUrl>& firewall()
{
    // A function-local static is built on the first call only, and that same list is returned by
    // reference after that, so a caller may keep the reference.
    static const QList<QUrl> list = urls({"x-apple.systempreferences:com.apple.Network-Settings.extension?Firewall",
                                          "x-apple.systempreferences:com.apple.preference.security?Firewall"});
    return list;
}

const QList<QUrl>& fileVault()
{
    static const QList<QUrl> list = urls(
        {"x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?FileVault",
         "x-apple.systempreferences:com.apple.preference.security?FDE"});
    return list;
}

const QList<QUrl>& privacySecurity()
{
    static const QList<QUrl> list = urls(
        {"x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Security",
         "x-apple.systempreferences:com.apple.preference.security?General"});
    return list;
}

const QList<QUrl>& softwareUpdate()
{
    static const QList<QUrl> list = urls({"x-apple.systempreferences:com.apple.Software-Update-Settings.extension",
                                          "x-apple.systempreferences:com.apple.preferences.softwareupdate"});
    return list;
}

const QList<QUrl>& sharing()
{
    static const QList<QUrl> list = urls({"x-apple.systempreferences:com.apple.Sharing-Settings.extension",
                                          "x-apple.systempreferences:com.apple.preferences.sharing"});
    return list;
}

// Holds a single web address rather than settings panes, in the same list form as the others.
const QList<QUrl>& sipArticle()
{
    // Apple's support article "About System Integrity Protection on your Mac".
    static const QList<QUrl> list = urls({"https://support.apple.com/en-us/102149"});
    return list;
}

} // namespace SettingsPane
