#include "Store/RulesFile.h"

#include "Shared/JsonText.h"
#include "Shared/VellError.h"
#include "Store/QuotedText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace RulesFile {

namespace {

VellError notARulesFile()
{
    return VellError::invalid(QStringLiteral("This is not a CRVN Portmoor rules file."));
}

// The store keeps a text only up to its first NUL, so "/usr/bin/curl\u0000-not"
// would come in as a rule for curl itself: such a text is refused, never cut.
// Every text of the rule is looked at, read or not, in the order of its keys.
std::optional<QString> fieldHoldingNul(const QJsonValue& rule)
{
    const QJsonObject object = rule.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it->isString() && it->toString().contains(QChar(0)))
            return it.key();
    }
    return std::nullopt;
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
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const QJsonValue v = rules[i];
        if (const auto field = fieldHoldingNul(v))
            throw VellError::invalid(QStringLiteral("Rule %1 in the file: The %2 field holds a NUL character.")
                                         .arg(QString::number(i + 1), QuotedText::quoted(*field)));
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
