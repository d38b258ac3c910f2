#include "Platform/PropertyListXml.h"

#include "Platform/PropertyList.h"
#include "Platform/PropertyListMarkup.h"

#include <QDateTime>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <limits>
#include <utility>
#include <vector>

namespace PropertyListXml {

using PropertyList::maxDepth;
using PropertyList::maxTextBytes;
using PropertyList::maxValues;

namespace {

// A dictionary or array being read, with the key that waits for its value.
struct Container {
    bool dict = false;
    QVariantList list;
    QVariantMap map;
    std::optional<QString> key;

    QVariant take() { return dict ? QVariant(std::move(map)) : QVariant(std::move(list)); }
};

std::optional<QVariant> integer(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(u"0x") || t.startsWith(u"0X")) {
        const quint64 u = t.mid(2).toULongLong(&ok, 16);
        if (!ok)
            return std::nullopt;
        return u > quint64(std::numeric_limits<qint64>::max()) ? QVariant(u) : QVariant(qint64(u));
    }
    if (const qint64 v = t.toLongLong(&ok, 10); ok)
        return QVariant(v);
    if (const quint64 u = t.toULongLong(&ok, 10); ok && !t.startsWith(u'-'))
        return QVariant(u);
    return std::nullopt;
}

std::optional<QVariant> real(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok); // the C locale, whatever the user's
    return ok ? std::optional(QVariant(d)) : std::nullopt;
}

std::optional<QVariant> date(const QString& text)
{
    const QDateTime at = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return QVariant(QDateTime::fromMSecsSinceEpoch(at.toMSecsSinceEpoch(), QTimeZone::utc()));
}

std::optional<QVariant> data(const QString& text)
{
    // Base64 broken over lines and indented, as property-list writers lay it out.
    QByteArray encoded = text.toLatin1();
    encoded.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return QVariant(std::move(decoded.decoded));
}

// The value of a scalar element whose start the reader is at; it reads
// through the element's end.
std::optional<QVariant> scalar(QXmlStreamReader& xml, qint64& text)
{
    const QString name = xml.name().toString();
    const QString content = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError())
        return std::nullopt;
    if (name == u"string") {
        text += content.size();
        return QVariant(content);
    }
    if (name == u"integer")
        return integer(content);
    if (name == u"real")
        return real(content);
    if (name == u"true" || name == u"false")
        return content.trimmed().isEmpty() ? std::optional(QVariant(name == u"true")) : std::nullopt;
    if (name == u"date")
        return date(content);
    if (name == u"data") {
        auto bytes = data(content);
        if (bytes)
            text += bytes->toByteArray().size();
        return bytes;
    }
    return std::nullopt;
}

} // namespace

std::optional<QVariant> parse(const QByteArray& bytes)
{
    if (!PropertyListMarkup::plain(bytes))
        return std::nullopt;
    QXmlStreamReader xml(bytes);
    std::vector<Container> open;
    std::optional<QVariant> top;
    bool inPlist = false, plistSeen = false;
    qint64 values = 0, text = 0;

    // Puts a finished value where it belongs: the top, the open array, or
    // the open dictionary under the key read before it.
    const auto place = [&](QVariant value) {
        if (open.empty()) {
            top = std::move(value);
            return true;
        }
        Container& into = open.back();
        if (!into.dict) {
            into.list.append(std::move(value));
            return true;
        }
        if (!into.key)
            return false;
        into.map.insert(*std::exchange(into.key, std::nullopt), std::move(value));
        return true;
    };

    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // The property-list DTD declares no entities: a document that
            // does could make a few bytes into many.
            if (!xml.entityDeclarations().isEmpty())
                return std::nullopt;
            break;
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name == u"plist") {
                if (plistSeen || top || !open.empty())
                    return std::nullopt;
                plistSeen = inPlist = true;
                break;
            }
            // One value: nothing may follow the top value.
            if (top && open.empty())
                return std::nullopt;
            if (name == u"key") {
                if (open.empty() || !open.back().dict || open.back().key || ++values > maxValues)
                    return std::nullopt;
                QString key = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                if (xml.hasError())
                    return std::nullopt;
                text += key.size();
                open.back().key = std::move(key);
                break;
            }
            // A value inside more than maxDepth containers is refused.
            if (++values > maxValues || qsizetype(open.size()) > maxDepth)
                return std::nullopt;
            if (!open.empty() && open.back().dict && !open.back().key)
                return std::nullopt;
            if (name == u"dict" || name == u"array") {
                open.push_back({name == u"dict", {}, {}, {}});
                break;
            }
            const std::optional<QVariant> value = scalar(xml, text);
            if (!value || text > maxTextBytes || !place(*value))
                return std::nullopt;
            break;
        }
        case QXmlStreamReader::EndElement:
            if (xml.name() == u"plist") {
                inPlist = false;
                break;
            }
            // The only other elements that end here are containers (a
            // scalar is read through its end); one left with a key but no
            // value is not whole.
            if (open.empty() || open.back().key)
                return std::nullopt;
            {
                QVariant value = open.back().take();
                open.pop_back();
                if (!place(std::move(value)))
                    return std::nullopt;
            }
            break;
        case QXmlStreamReader::Characters:
            if (!xml.isWhitespace())
                return std::nullopt;
            break;
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::Invalid: return std::nullopt;
        default: break; // the declaration, comments, processing instructions
        }
        if (text > maxTextBytes)
            return std::nullopt;
    }
    if (xml.hasError() || inPlist || !open.empty())
        return std::nullopt;
    return top;
}

} // namespace PropertyListXml
