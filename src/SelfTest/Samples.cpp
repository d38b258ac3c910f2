/*
 * Reads the sample files compiled into the program's resources under :/samples/, as bytes or as
 * UTF-8 text, and builds the Security Check's recorded inputs from one folder per state. The good
 * and bad sets are each built on their first call and kept in a function-local static, so later
 * calls return a copy without reading the resources again.
 */
#include "SelfTest/Samples.h"

#include "Platform/PropertyList.h"

#include <QFile>

namespace VellSelfTest {

QByteArray sample(const QString& name)
{
    QFile file(QStringLiteral(":/samples/") + name);
    // A missing sample gives an empty array rather than an error, so sampleText gives empty text
    // for it.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString sampleText(const QString& name)
{
    return QString::fromUtf8(sample(name));
}

namespace {

// One folder of Security samples: "<field>.txt" a tool's output, "<field>.plist"
// a preference file.
SecurityInputs securityInputs(const QString& set)
{
    const auto path = [&set](const char* field, const char* extension) {
        return QStringLiteral("Security/") + set + u'/' + QLatin1String(field) + QLatin1String(extension);
    };
    // Text fields always hold a value, even an empty one when the file is missing, while a plist
    // field is nullopt when parsing gives nothing.
    const auto out = [&](const char* field) { return std::optional<QString>(sampleText(path(field, ".txt"))); };
    const auto dict = [&](const char* field) -> std::optional<QVariantMap> {
        const auto value = PropertyList::parse(sample(path(field, ".plist")));
        return value ? std::optional<QVariantMap>(value->toMap()) : std::nullopt;
    };
    // The fields go in by position, so this order must follow the order SecurityInputs declares
    // them in.
    return {out("firewallGlobal"), out("stealth"),         out("blockAll"),  out("allowSigned"),
            out("fileVault"),      out("gatekeeper"),      out("sip"),       out("disabledServices"),
            out("cups"),           dict("softwareUpdate"), dict("appStore"), dict("nat")};
}

} // namespace

SecurityInputs goodInputs()
{
    static const SecurityInputs inputs = securityInputs(QStringLiteral("good"));
    return inputs;
}

SecurityInputs badInputs()
{
    static const SecurityInputs inputs = securityInputs(QStringLiteral("bad"));
    return inputs;
}

} // namespace VellSelfTest
