#include "Store/RulesFile.h"

#include "Shared/JsonText.h"
#include "Shared/VellError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace RulesFile {

namespace {

VellError notARulesFile()
{
    return VellError::invalid(QStringLiteral("This is not a CRVN Portmoor rules file."));
}

// Whether every key and string in `value` is Unicode text. The JSON reader
// takes a lone surrogate escape ("\ud800") into the string as it is; written
// back as UTF-8 it becomes "?", so the file would no longer say what it said.
bool isText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().isValidUtf16();
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return isText(v); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.key().isValidUtf16() || !isText(it.value()))
                return false;
        }
    }
    return true;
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
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !isText(doc.object()))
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
