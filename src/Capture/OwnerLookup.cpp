/*
 * Finds who holds a public internet address by asking an RDAP registry and turns the answer into
 * an OwnerInfo. fetch builds the lookup URL from the configured or default registry base, sends it
 * through one shared network manager, and guards the reply with a deadline and a size limit. When
 * the reply finishes, outcomeOf turns it into an OwnerInfo, a NetworkFailure or a VellError and
 * hands that to the completion. parse reads the network object's name, country and range and picks
 * an organisation from its entities by role. OwnerInfo converts to and from JSON, and covers tells
 * whether an address falls within a stored range.
 */
#include "Capture/OwnerLookup.h"

#include "Platform/Settings.h"
#include "Shared/NetAddress.h"
#include "Shared/WallClock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <memory>

QString OwnerInfo::summary() const
{
    // The organisation is preferred over the network name; a country is appended after a middle
    // dot, as in "Org · US".
    QString text = org.isEmpty() ? name : org;
    if (!country.isEmpty())
        text += QStringLiteral(" \u00B7 ") + country;
    return text;
}

QJsonObject OwnerInfo::toJson() const
{
    // The same seven keys fromJson requires.
    return {{"name", name}, {"org", org},           {"country", country}, {"start", start},
            {"end", end},   {"registry", registry}, {"fetched", fetched}};
}

std::optional<OwnerInfo> OwnerInfo::fromJson(const QJsonObject& object)
{
    OwnerInfo info;
    const std::array<std::pair<const char*, QString*>, 6> texts{{{"name", &info.name},
                                                                 {"org", &info.org},
                                                                 {"country", &info.country},
                                                                 {"start", &info.start},
                                                                 {"end", &info.end},
                                                                 {"registry", &info.registry}}};
    // Every text member must be a string and fetched a number; one missing or wrongly typed member
    // rejects the whole object instead of leaving a default.
    for (const auto& [key, field] : texts) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (!v.isString())
            return std::nullopt;
        *field = v.toString();
    }
    const QJsonValue fetched = object.value("fetched");
    if (!fetched.isDouble())
        return std::nullopt;
    info.fetched = fetched.toDouble();
    return info;
}

namespace OwnerLookup {

namespace {

QString noOwnerText(const QString& address)
{
    return QStringLiteral("The registry did not return owner information for ") + address + u'.';
}

// Declared here because endConnections, defined before it, calls it.
QNetworkAccessManager& manager();

// Qt delivers no events while the application object is destroyed, so a
// manager destroyed then, as the application's child, leaves the deferred
// deletions of its network thread (connections, the requests' copies) unrun.
// Its connections and thread end first, from a routine Qt runs at the start
// of the application's destructor, while events are still delivered.
void endConnections()
{
    manager().clearConnectionCache();
}

QNetworkAccessManager& manager()
{
    // Created once, on first use, as the application object's child; the post routine is
    // registered at the same moment, so it exists whenever the manager does.
    static auto* instance = [] {
        qAddPostRoutine(endConnections);
        return new QNetworkAccessManager(QCoreApplication::instance());
    }();
    return *instance;
}

// The value when it is a list whose elements all have the wanted type.
std::optional<QJsonArray> arrayOf(const QJsonValue& value, QJsonValue::Type type)
{
    // An empty list passes, since all_of holds for no elements.
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    if (!std::all_of(array.begin(), array.end(), [type](const QJsonValue& v) { return v.type() == type; }))
        return std::nullopt;
    return array;
}

QString textMember(const QJsonObject& object, const char* key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The first "fn" property of the entity's jCard with a non-empty text value.
std::optional<QString> formattedName(const QJsonObject& entity)
{
    const QJsonValue card = entity.value("vcardArray");
    // A jCard is ["vcard", properties], so the property list sits at index 1.
    if (!card.isArray() || card.toArray().size() < 2)
        return std::nullopt;
    const auto properties = arrayOf(card.toArray().at(1), QJsonValue::Array);
    if (!properties)
        return std::nullopt;
    for (const QJsonValue& p : *properties) {
        const QJsonArray property = p.toArray();
        // A property reads like ["fn", {}, "text", "Name"]; its value is the last element.
        if (property.isEmpty() || property.first() != QJsonValue(QStringLiteral("fn")))
            continue;
        if (const QJsonValue value = property.last(); value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

QString organisation(const QJsonObject& network)
{
    QList<QJsonObject> entities;
    if (const auto list = arrayOf(network.value("entities"), QJsonValue::Object))
        for (const QJsonValue& e : *list)
            entities.append(e.toObject());
    // Roles are tried in this order, and for each role only the first entity holding it is asked;
    // if its card has no usable name, the next role is tried.
    for (const char* role : {"registrant", "administrative", "technical", "abuse"}) {
        const QJsonValue wanted(QLatin1String{role});
        const auto holder = std::find_if(entities.cbegin(), entities.cend(), [&](const QJsonObject& e) {
            const auto roles = arrayOf(e.value("roles"), QJsonValue::String);
            return roles && roles->contains(wanted);
        });
        if (holder == entities.cend())
            continue;
        if (const auto fn = formattedName(*holder))
            return *fn;
    }
    return {};
}

OwnerOutcome outcomeOf(QNetworkReply& reply, bool timedOut, bool tooLarge, const QString& address)
{
    // Checked first because the abort that the deadline triggers also leaves an error on the
    // reply.
    if (timedOut)
        return NetworkFailure{QNetworkReply::TimeoutError, QStringLiteral("The request timed out.")};
    // An answer with an error status may still carry a readable body; only a
    // request that got no such answer is a transport failure.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 answer with a body is still parsed and, if unreadable, reported as no owner
    // information rather than a transport failure.
    const bool errorStatus = status.isValid() && status.toInt() >= 400;
    if (!tooLarge && reply.error() != QNetworkReply::NoError && !errorStatus)
        return NetworkFailure{reply.error(), reply.errorString()};
    // An answer refused as too large also counts as no owner information, not as a network
    // failure, though it was aborted.
    if (tooLarge)
        return VellError::invalid(noOwnerText(address));
    // Reading one byte past the limit tells a body over the limit from one exactly at it.
    const QByteArray body = reply.read(maxAnswerBytes + 1);
    if (body.size() > maxAnswerBytes)
        return VellError::invalid(noOwnerText(address));
    const QString host = reply.url().host();
    const double now = WallClock::now();
    // The registry is named after the answering host, which after a redirect may be a regional
    // registry; "rdap" when the URL has no host.
    if (auto info = parse(body, host.isEmpty() ? QStringLiteral("rdap") : host, now))
        return *info;
    return VellError::invalid(noOwnerText(address));
}

} // namespace

QUrl registryBase()
{
    const QVariant stored = Settings::shared().value(registryKey);
    if (stored.typeId() == QMetaType::QString) {
        // Trailing slashes are removed so the path appended in url() joins with one slash; a
        // stored value that is not an http or https URL with a host and without query or fragment
        // falls back to the default.
        QString text = stored.toString().trimmed();
        while (text.endsWith(u'/'))
            text.chop(1);
        const QUrl base(text, QUrl::StrictMode);
        if (base.isValid() && (base.scheme() == u"https" || base.scheme() == u"http") && !base.host().isEmpty() &&
            !base.hasQuery() && !base.hasFragment())
            return base;
    }
    return QUrl(defaultRegistry);
}

std::optional<QUrl> url(const QString& address)
{
    const auto ip = IPAddress::parse(address);
    // Only addresses of kind publicNet get a URL; any other or unparsable address gives none.
    if (!ip || ip->kind() != AddressKind::publicNet)
        return std::nullopt;
    QUrl target = registryBase();
    target.setPath(target.path() + QStringLiteral("/registry/ip/") + ip->text());
    return target;
}

void fetch(const QString& address, Completion completion)
{
    const auto target = url(address);
    if (!target) {
        // For an address with no URL the completion runs at once, before fetch returns; otherwise
        // it runs later from the finished signal.
        completion(VellError::invalid(QStringLiteral("Only internet addresses have a registered owner. ") + address +
                                      QStringLiteral(" is a local or special address.")));
        return;
    }
    QNetworkRequest request(*target);
    request.setRawHeader("Accept", "application/rdap+json");
    // Follows a registry's redirect to the regional registry, but never from
    // https down to http and never in circles.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    QNetworkReply* reply = manager().get(request);

    // Shared by the deadline, the size checks and the finish handler, so the outcome knows why the
    // reply was aborted.
    struct State {
        bool timedOut = false;
        bool tooLarge = false;
    };
    auto state = std::make_shared<State>();
    // Parented to the reply, so the timer is destroyed with it.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::PreciseTimer);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, state] {
        state->timedOut = true;
        reply->abort();
    });
    // Checks both the announced total and the bytes already buffered; the flag keeps a second
    // check from aborting again.
    const auto refuseIfLarge = [reply, state](qint64 size) {
        if (size > maxAnswerBytes && !state->tooLarge) {
            state->tooLarge = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [refuseIfLarge](qint64, qint64 total) { refuseIfLarge(total); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply, refuseIfLarge] { refuseIfLarge(reply->bytesAvailable()); });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, deadline, state, address, completion = std::move(completion)] {
                         deadline->stop();
                         // Deleted later rather than now, so outcomeOf can still read the reply.
                         reply->deleteLater();
                         completion(outcomeOf(*reply, state->timedOut, state->tooLarge, address));
                     });
    // Started only after every handler is connected.
    deadline->start(timeout);
}

std::optional<OwnerInfo> parse(const QByteArray& bytes, const QString& registry, double now)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject network = doc.object();
    // Accepted when the object says it is an ip network or at least carries a start address.
    if (network.value("objectClassName") != QJsonValue(QStringLiteral("ip network")) &&
        !network.contains(QStringLiteral("startAddress")))
        return std::nullopt;
    // Members that are missing or not strings give empty texts; the country is upper-cased.
    return OwnerInfo{textMember(network, "name"),
                     organisation(network),
                     textMember(network, "country").toUpper(),
                     textMember(network, "startAddress"),
                     textMember(network, "endAddress"),
                     registry,
                     now};
}

bool covers(const OwnerInfo& info, const QString& address)
{
    const auto ip = IPAddress::parse(address);
    const auto start = IPAddress::parse(info.start);
    const auto end = IPAddress::parse(info.end);
    // The address and the range must be the same length, so an IPv4 address never falls within an
    // IPv6 range.
    if (!ip || !start || !end || ip->bytes().size() != start->bytes().size())
        return false;
    const auto below = [](std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    };
    // Addresses are compared byte by byte from the first; both ends of the range count as covered.
    return !below(ip->bytes(), start->bytes()) && !below(end->bytes(), ip->bytes());
}

QString failureText(const OwnerOutcome& outcome)
{
    if (const auto* error = std::get_if<VellError>(&outcome))
        return error->errorDescription();
    if (const auto* failure = std::get_if<NetworkFailure>(&outcome))
        return failure->text;
    // A successful outcome, an OwnerInfo, has no failure text and gives an empty one.
    return {};
}

} // namespace OwnerLookup
