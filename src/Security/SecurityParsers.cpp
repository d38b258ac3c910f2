/*
 * Turns the raw text of the Mac's security tools and the preference dictionaries into typed
 * answers, giving none or empty rather than a guess when the input is absent or unreadable. Most
 * single-setting readers go through firstMatch, so each is just an ordered list of lower-case
 * phrases and the results they mean. The launchctl readers share serviceLine and namesWhole.
 * servicesEnabled keeps the lines it can read, servicesNotUnderstood flags watched labels that
 * appear on lines it cannot read, and servicesListed tells whether the listing arrived complete.
 */
#include "Security/SecurityParsers.h"

#include <QRegularExpression>

#include <initializer_list>
#include <utility>

namespace SecurityParsers {

namespace {

// The common reading: lower-case the text, then the first piece it contains
// decides. Absent or empty text, or no piece found, gives none.
template <typename T>
std::optional<T> firstMatch(const Text& text, std::initializer_list<std::pair<const char16_t*, T>> tests)
{
    if (!text)
        return std::nullopt;
    // Lower-casing once lets every test phrase be written in lower case, whatever capitals the
    // tool prints.
    const QString lower = text->toLower();
    if (lower.isEmpty())
        return std::nullopt;
    // Tests run in list order and the first hit wins. For example, "Firewall is disabled. (State =
    // 0)" returns false at the first test.
    for (const auto& [piece, result] : tests) {
        if (lower.contains(QStringView(piece)))
            return result;
    }
    return std::nullopt;
}

// Only blanks and tabs: a carriage return or form feed is part of the line.
QStringView trimBlanks(QStringView s)
{
    qsizetype from = 0, to = s.size();
    // Example: " \tOn \r" becomes "On \r", because the trailing carriage return stops the trimming
    // from the right.
    while (from < to && (s[from] == u' ' || s[from] == u'\t'))
        ++from;
    while (to > from && (s[to - 1] == u' ' || s[to - 1] == u'\t'))
        --to;
    return s.sliced(from, to - from);
}

// One line of the disabled-services listing: the label between its first two
// double quotes, and the state after "=>" (none when the line names no
// service; the state is none when it is not one of the four words).
struct ServiceLine {
    QString label;
    std::optional<bool> enabled;
};

std::optional<ServiceLine> serviceLine(QStringView line)
{
    const qsizetype open = line.indexOf(u'"');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = line.indexOf(u'"', open + 1);
    if (close < 0)
        return std::nullopt;
    // For the line "com.openssh.sshd" => disabled the label is com.openssh.sshd. A quoted name
    // with no arrow still yields a label, but with no state.
    ServiceLine out{line.sliced(open + 1, close - open - 1).toString(), std::nullopt};
    const qsizetype arrow = line.indexOf(u"=>");
    if (arrow < 0)
        return out;
    // Anything but the four words, for example "disabled," with a trailing comma, leaves the state
    // none.
    const QString value = trimBlanks(line.sliced(arrow + 2)).toString().toLower();
    // Newer systems print the state, older ones the "disabled" flag itself.
    if (value == u"enabled" || value == u"false")
        out.enabled = true;
    else if (value == u"disabled" || value == u"true")
        out.enabled = false;
    return out;
}

// The characters launchd labels are made of. The fewer there are, the more
// lines count as naming a watched service, so anything else is taken as the
// end of a label.
bool labelCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_';
}

// Whether the line holds the label whole: neither a longer label's start
// ("com.openssh.sshd-keygen-wrapper") nor its end.
bool namesWhole(QStringView line, QStringView label)
{
    // Each search restarts one character past the last hit, so overlapping occurrences are still
    // tried.
    for (qsizetype at = line.indexOf(label); at >= 0; at = line.indexOf(label, at + 1)) {
        const qsizetype end = at + label.size();
        // "com.openssh.sshd" inside "com.openssh.sshd-keygen-wrapper" is followed by '-', a label
        // character, so that occurrence is rejected.
        if ((at == 0 || !labelCharacter(line[at - 1])) && (end == line.size() || !labelCharacter(line[end])))
            return true;
    }
    return false;
}

} // namespace

std::optional<bool> firewallOn(const Text& text)
{
    return firstMatch<bool>(
        text,
        {{u"disabled", false}, {u"state = 0", false}, {u"enabled", true}, {u"state = 1", true}, {u"state = 2", true}});
}

std::optional<bool> stealthOn(const Text& text)
{
    // The leading space means "is" must start a word, so a word that merely ends in "is" does not
    // count.
    return firstMatch<bool>(text, {{u" is off", false}, {u"disabled", false}, {u" is on", true}, {u"enabled", true}});
}

std::optional<bool> blockAllOn(const Text& text)
{
    return firstMatch<bool>(text, {{u"disabled", false}, {u"enabled", true}});
}

AllowSigned allowSigned(const Text& text)
{
    AllowSigned out;
    if (!text)
        return out;
    const QString lower = text->toLower();
    if (lower.isEmpty())
        return out;
    // Each line is read alone. "enabled" is tested before "disabled", and a later line of the same
    // kind overwrites an earlier one.
    for (QStringView line : QStringView(lower).split(u'\n')) {
        std::optional<bool> value;
        if (line.contains(u"enabled"))
            value = true;
        else if (line.contains(u"disabled"))
            value = false;
        // A line naming the kind but neither word sets that field back to none.
        if (line.contains(u"built-in"))
            out.builtIn = value;
        else if (line.contains(u"downloaded"))
            out.downloaded = value;
    }
    return out;
}

QList<FirewallAppEntry> firewallApps(const Text& text)
{
    QList<FirewallAppEntry> out;
    if (!text)
        return out;
    // ASCII digits: the tool numbers its entries 1, 2, 3...
    static const QRegularExpression numbered(QStringLiteral("^[0-9]+ : "));
    // Holds the name from a numbered line until a line starting with '(' follows. A second
    // numbered line replaces a name that never got one.
    std::optional<QString> pending;
    for (QStringView raw : QStringView(*text).split(u'\n')) {
        const QString line = trimBlanks(raw).toString();
        const QRegularExpressionMatch m = numbered.match(line);
        if (m.hasMatch()) {
            pending = trimBlanks(QStringView(line).sliced(m.capturedLength())).toString();
        } else if (pending && line.startsWith(u'(')) {
            // "(Allow incoming connections)" gives true and "(Block incoming connections)" gives
            // false.
            out.append({*pending, line.toLower().contains(u"allow")});
            pending.reset();
        }
    }
    return out;
}

std::optional<FileVault> fileVault(const Text& text)
{
    return firstMatch<FileVault>(text, {{u"encryption in progress", FileVault::encrypting},
                                        {u"decryption in progress", FileVault::decrypting},
                                        {u"filevault is on", FileVault::on},
                                        {u"filevault is off", FileVault::off}});
}

std::optional<bool> gatekeeperOn(const Text& text)
{
    return firstMatch<bool>(text, {{u"assessments disabled", false}, {u"assessments enabled", true}});
}

std::optional<SIP> sip(const Text& text)
{
    // Without the tool's own name in the text, words like "enabled" elsewhere are not trusted and
    // the result is none.
    if (!text || !text->toLower().contains(u"system integrity protection"))
        return std::nullopt;
    return firstMatch<SIP>(text, {{u"status: enabled", SIP::on},
                                  {u"status: disabled", SIP::off},
                                  {u"custom", SIP::custom},
                                  {u"unknown", SIP::custom}});
}

QMap<QString, bool> servicesEnabled(const Text& text)
{
    QMap<QString, bool> out;
    if (!text)
        return out;
    for (QStringView line : QStringView(*text).split(u'\n')) {
        // Lines without a readable state are skipped. For a repeated label, the last readable line
        // wins.
        if (const auto service = serviceLine(line); service && service->enabled)
            out.insert(service->label, *service->enabled);
    }
    return out;
}

QSet<QString> servicesNotUnderstood(const Text& text, const QStringList& watched)
{
    QSet<QString> out;
    if (!text)
        return out;
    for (QStringView line : QStringView(*text).split(u'\n')) {
        const auto service = serviceLine(line);
        for (const QString& label : watched) {
            // One unreadable line naming a watched label whole is enough to flag it, even if
            // another line read it cleanly.
            const bool read = service && service->enabled && service->label == label;
            if (!read && namesWhole(line, label))
                out.insert(label);
        }
    }
    return out;
}

bool servicesListed(const Text& text)
{
    if (!text)
        return false;
    bool opened = false;
    for (QStringView raw : QStringView(*text).split(u'\n')) {
        const QStringView line = trimBlanks(raw);
        // True only after the exact opening line and then a closing brace line; output cut off
        // before the brace gives false.
        if (!opened)
            opened = line == u"disabled services = {";
        else if (line == u"}")
            return true;
    }
    return false;
}

std::optional<bool> printerSharing(const Text& text)
{
    // A missing key means unknown. Otherwise the setting is on only when some occurrence is "=1".
    if (!text || !text->contains(u"_share_printers="))
        return std::nullopt;
    return text->contains(u"_share_printers=1");
}

std::optional<bool> boolValue(const Dictionary& dict, const QString& key)
{
    if (!dict)
        return std::nullopt;
    const auto it = dict->constFind(key);
    if (it == dict->cend())
        return std::nullopt;
    const QVariant& v = *it;
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    // Any nonzero number reads as true, for example 2 gives true and 0.0 gives false.
    case QMetaType::Double: return v.toDouble() != 0;
    case QMetaType::QString: {
        const QString lower = v.toString().toLower();
        // Any other string reads as false, not none.
        return lower == u"1" || lower == u"yes" || lower == u"true";
    }
    default: return std::nullopt;
    }
}

std::optional<bool> internetSharing(const Dictionary& nat)
{
    if (!nat)
        return std::nullopt;
    const QVariant inner = nat->value(QStringLiteral("NAT"));
    // With a readable NAT file, a missing or non-dictionary "NAT" entry reads as sharing off
    // rather than unknown.
    if (inner.typeId() != QMetaType::QVariantMap)
        return false;
    // An absent or unreadable "Enabled" also ends as false.
    return boolValue(inner.toMap(), QStringLiteral("Enabled")) == true;
}

} // namespace SecurityParsers
