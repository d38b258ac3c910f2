#include "Store/RulesFile.h"

#include "Shared/JsonText.h"
#include "Shared/VellError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace RulesFile {

namespace {

VellError notARulesFile()
{
    return VellError::invalid(QStringLiteral("This is not a CRVN Portmoor rules file."));
}

} // namespace

QByteArray encode(const QList<Rule>& rules)
{
    File file;
    file.rules = rules;
    return encode(file);
}

QByteArray encode(const File& file)
{
    QJsonArray rules;
    for (const Rule& r : file.rules)
        rules.append(r.toJson());
    return JsonText::pretty({{"format", file.format},
                             {"version", file.version},
                             {"exported", JsonText::isoUtc(file.exported)},
                             {"rules", rules}});
}

QList<Rule> decode(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // Text that is not Unicode is refused like bytes that are not UTF-8.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !JsonText::isUnicode(doc.object()))
        throw notARulesFile();
    JsonText::Reader r(doc.object());
    File file;
    file.format = r.string(u"format");
    file.version = r.integer(u"version");
    file.exported = r.date(u"exported");
    const QJsonArray rules = r.array(u"rules");
    if (!r.ok())
        throw notARulesFile();
    for (const QJsonValue& v : rules) {
        const auto rule = Rule::fromJson(v);
        if (!rule)
            throw notARulesFile();
        file.rules.append(*rule);
    }
    if (file.format != marker)
        throw notARulesFile();
    if (file.version > currentVersion)
        throw VellError::invalid(QStringLiteral("This rules file was made by a newer version of CRVN Portmoor."));
    return file.rules;
}

} // namespace RulesFile
