#pragma once

#include "Security/FirewallAppEntry.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Pure readers of the system tools' answers and preference dictionaries. A
// missing or unrecognised input gives an unknown result (none, or an empty
// list or dictionary), never a guess.
namespace SecurityParsers {

enum class FileVault { on, off, encrypting, decrypting };
enum class SIP { on, off, custom };

struct AllowSigned {
    std::optional<bool> builtIn;
    std::optional<bool> downloaded;

    friend bool operator==(const AllowSigned&, const AllowSigned&) = default;
};

using Text = std::optional<QString>;
using Dictionary = std::optional<QVariantMap>;

std::optional<bool> firewallOn(const Text& text);
std::optional<bool> stealthOn(const Text& text);
std::optional<bool> blockAllOn(const Text& text);
AllowSigned allowSigned(const Text& text);
// The firewall tool's app listing, in the order of the text.
QList<FirewallAppEntry> firewallApps(const Text& text);
std::optional<FileVault> fileVault(const Text& text);
std::optional<bool> gatekeeperOn(const Text& text);
std::optional<SIP> sip(const Text& text);
// launchd's disabled-services listing: service label -> the service is enabled.
QMap<QString, bool> servicesEnabled(const Text& text);
// The labels of `watched` that a line of the listing names in a form
// servicesEnabled does not read as that service's state: another word, no
// "=>", more after the word than blanks and tabs, the label unquoted or
// quoted otherwise, or inside another service's line. A label counts as named
// only whole, so a longer label that begins or ends with it (one service's
// helper, say) does not name it. Such a line says the service is there
// without saying whether it is on.
QSet<QString> servicesNotUnderstood(const Text& text, const QStringList& watched);
// Whether the text holds that listing whole: the "disabled services = {" line
// and the "}" line that closes it. A listing with no service in it counts; an
// error message, other text or a listing cut short does not, as it says
// nothing of the services it leaves out.
bool servicesListed(const Text& text);
std::optional<bool> printerSharing(const Text& text);
// A preference value read as a truth value: Booleans as they are, numbers
// non-zero, texts "1", "yes" or "true" in any case; other types give none.
std::optional<bool> boolValue(const Dictionary& dict, const QString& key);
// Internet Sharing from the NAT preferences; an empty dictionary (the file
// was never written) reads as off.
std::optional<bool> internetSharing(const Dictionary& nat);

} // namespace SecurityParsers
