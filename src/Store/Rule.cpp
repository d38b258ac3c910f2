/*
 * Gives rule actions their stored texts, titles and symbol names, turns a rule into display texts
 * and a JSON object and back, and tidies and checks a rule before it is kept. validate normalises
 * the host and app key first, then refuses a bad protocol, port or host and an allow-everything
 * rule. Host names are checked label by label, counting graphemes so that a character built from
 * several code points counts once. Port texts go through RulePort, which reads numbers with
 * SQLValue::parseInt.
 */
#include "Store/Rule.h"

#include "Shared/EnumText.h"
#include "Shared/JsonText.h"
#include "Shared/NetAddress.h"
#include "Shared/VellError.h"
#include "Store/QuotedText.h"
#include "Store/SQLiteDB.h"

#include <QTextBoundaryFinder>

namespace RuleActions {

// Block ends the switch instead of returning inside it, so block and any value outside the three
// cases share the final return and a text always comes back.
QString text(RuleAction action)
{
    switch (action) {
    case RuleAction::allow: return QStringLiteral("allow");
    case RuleAction::alert: return QStringLiteral("alert");
    case RuleAction::block: break;
    }
    return QStringLiteral("block");
}

// Looks the value up among the texts that text() gives for allCases, so reading and writing share
// one list of spellings.
std::optional<RuleAction> fromText(const QString& value)
{
    return caseNamed(allCases, text, value);
}

QString title(RuleAction action)
{
    switch (action) {
    case RuleAction::allow: return QStringLiteral("Allow");
    case RuleAction::alert: return QStringLiteral("Alert me");
    case RuleAction::block: break;
    }
    return QStringLiteral("Block");
}

// As in text(), block and any unnamed value share the last return.
QString symbol(RuleAction action)
{
    switch (action) {
    case RuleAction::allow: return QStringLiteral("checkmark.shield.fill");
    case RuleAction::alert: return QStringLiteral("bell.badge.fill");
    case RuleAction::block: break;
    }
    return QStringLiteral("hand.raised.fill");
}

} // namespace RuleActions

namespace {

// Both limits are counted in graphemes, not UTF-16 units: the whole name in isHostName, each label
// in isHostLabel.
constexpr int maxNameLength = 253;
constexpr int maxLabelLength = 63;

// A label of letters and numbers in the Unicode sense, "-" and "_", at most 63
// user-perceived characters; each character is judged by its first code point
// so that decomposed accents pass.
bool isHostLabel(const QString& label)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, label);
    int count = 0;
    qsizetype start = 0;
    // Each boundary closes one grapheme [start, end); a 64th grapheme refuses the label before its
    // first code point is looked at.
    for (qsizetype end = graphemes.toNextBoundary(); end != -1; end = graphemes.toNextBoundary()) {
        if (++count > maxLabelLength)
            return false;
        const QChar c = label[start];
        // A surrogate pair is joined into one code point so that letters beyond the Basic
        // Multilingual Plane pass; a high surrogate with no partner inside the grapheme is judged
        // as itself.
        const char32_t first = c.isHighSurrogate() && start + 1 < end ? QChar::surrogateToUcs4(c, label[start + 1])
                                                                      : char32_t(c.unicode());
        // Only the first code point is tested, so "é" written as "e" plus a combining accent
        // passes, while "+" or "!" refuse the label.
        if (!QChar::isLetterOrNumber(first) && first != U'-' && first != U'_')
            return false;
        start = end;
    }
    return true;
}

// Counts user-perceived characters the same way isHostLabel does, for the 253 limit on the whole
// name.
int graphemeCount(const QString& text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() != -1)
        ++count;
    return count;
}

bool isHostName(const QString& host)
{
    // Only a leading "*." is the wildcard form, and it is dropped before checking; any other "*"
    // refuses the name, so "*.*.test" and "a.*.test" both fail.
    const QString name = host.startsWith(u"*.") ? host.mid(2) : host;
    if (name.isEmpty() || name.contains(u'*') || name.contains(u' ') || graphemeCount(name) > maxNameLength)
        return false;
    // Empty parts between dots are skipped rather than judged, so only non-empty labels go to
    // isHostLabel.
    const QStringList labels = name.split(u'.', Qt::SkipEmptyParts);
    return std::all_of(labels.begin(), labels.end(), isHostLabel);
}

} // namespace

QString Rule::hostText() const
{
    return host == u"*" ? QStringLiteral("Anywhere") : host;
}

QString Rule::portText() const
{
    return port ? QString::number(*port) : QStringLiteral("Any port");
}

QString Rule::protoText() const
{
    return proto == u"any" ? QStringLiteral("TCP & UDP") : proto.toUpper();
}

QString Rule::summary() const
{
    // Port and protocol are added only when they narrow the rule, so a rule for any port over TCP
    // and UDP reads "Block: Any app → Anywhere".
    QString s = RuleActions::title(action) + QStringLiteral(": ") + appName + QStringLiteral(" \u2192 ") + hostText();
    if (port)
        s += QStringLiteral(" port ") + QString::number(*port);
    if (proto != u"any")
        s += QStringLiteral(" (") + proto.toUpper() + u')';
    return s;
}

void Rule::validate()
{
    // Tidying comes before every check, so the checks and the stored row see the same host: "
    // Site.Test. " becomes "site.test", and an empty host becomes "*".
    host = host.trimmed().toLower();
    if (host.isEmpty())
        host = QStringLiteral("*");
    if (host.endsWith(u'.'))
        host.chop(1);
    appKey = appKey.trimmed();
    if (appKey.isEmpty())
        appKey = QStringLiteral("*");
    // Only the any-app key resets the name; a named app keeps the name it came with.
    if (appKey == u"*")
        appName = QStringLiteral("Any app");

    if (proto != u"any" && proto != u"tcp" && proto != u"udp")
        throw VellError::invalid(QStringLiteral("Protocol must be Any, TCP or UDP."));
    // The range is checked here rather than in RulePort, so a 0 or a negative number read from the
    // editor field is refused with this message.
    if (port && (*port < 1 || *port > 65535))
        throw VellError::invalid(QStringLiteral("A port must be a number from 1 to 65535."));
    // A slash marks a range, which must parse as a network; any other host must be "*", an address
    // or a host name, tried in that order.
    if (host.contains(u'/')) {
        if (!IPNetwork::parse(host))
            throw VellError::invalid(QuotedText::quoted(host) +
                                     QStringLiteral(" is not a valid network range. Use a form like "
                                                    "203.0.113.0/24 or 2001:db8::/32."));
    } else if (host != u"*" && !IPAddress::parse(host) && !isHostName(host)) {
        throw VellError::invalid(QuotedText::quoted(host) +
                                 QStringLiteral(" is not a host name, address or range. Examples: site.test, "
                                                "*.site.test, 192.0.2.10, 203.0.113.0/24."));
    }
    // Checked last, on tidied values, so an empty app key and an empty host with allow are refused
    // here too.
    if (appKey == u"*" && host == u"*" && action == RuleAction::allow)
        throw VellError::invalid(QStringLiteral("A rule that allows every app to connect anywhere would hide all "
                                                "new-app alerts. Pick an app or a destination."));
}

QJsonObject Rule::toJson() const
{
    QJsonObject o{{"id", id},
                  {"enabled", enabled},
                  {"appKey", appKey},
                  {"appName", appName},
                  {"host", host},
                  {"proto", proto},
                  {"action", RuleActions::text(action)},
                  {"note", note},
                  {"created", JsonText::isoUtc(created)}};
    // With no port the key is left out rather than written as null; fromJson reads it back as an
    // optional integer.
    if (port)
        o.insert("port", *port);
    return o;
}

std::optional<Rule> Rule::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    // Every field is read before ok() is asked, so one missing or mistyped key anywhere gives
    // none.
    JsonText::Reader r(value.toObject());
    Rule rule;
    rule.id = r.integer(u"id");
    rule.enabled = r.boolean(u"enabled");
    rule.appKey = r.string(u"appKey");
    rule.appName = r.string(u"appName");
    rule.host = r.string(u"host");
    rule.port = r.optionalInteger(u"port");
    rule.proto = r.string(u"proto");
    const auto action = RuleActions::fromText(r.string(u"action"));
    rule.note = r.string(u"note");
    rule.created = r.date(u"created");
    // An unknown action text also gives none; nothing here calls validate.
    if (!r.ok() || !action)
        return std::nullopt;
    rule.action = *action;
    return rule;
}

namespace RulePort {

std::optional<qint64> parse(const QString& text)
{
    // Shares SQLValue::parseInt, which SQLRow::intValue also uses on text cells, so a typed port
    // and a stored text read alike.
    return SQLValue::parseInt(text);
}

std::optional<qint64> fromField(const QString& text)
{
    // Only spaces and tabs: a line break inside the field is not a blank to
    // forgive.
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only spaces and tabs are trimmed from both ends: " \t443 " gives 443, "   " gives none (any
    // port), while "443\n" and "44 3" reach parse with a character it refuses and throw.
    const auto blank = [&](qsizetype i) { return text[i] == u' ' || text[i] == u'\t'; };
    while (begin < end && blank(begin))
        ++begin;
    while (end > begin && blank(end - 1))
        --end;
    if (begin == end)
        return std::nullopt;
    const std::optional<qint64> port = parse(text.sliced(begin, end - begin));
    if (!port)
        throw VellError::invalid(fieldMessage);
    return port;
}

} // namespace RulePort
