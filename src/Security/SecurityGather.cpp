#include "Platform/PropertyList.h"
#include "Platform/ToolPaths.h"
#include "Security/SecurityCheck.h"

namespace SecurityCheck {

namespace {

constexpr double commandTimeout = 8;

const QString softwareUpdatePlist = QStringLiteral("/Library/Preferences/com.apple.SoftwareUpdate.plist");
const QString commercePlist = QStringLiteral("/Library/Preferences/com.apple.commerce.plist");
const QString natPlist = QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.nat.plist");

} // namespace

SecurityInputs gather(const CommandRunner& run, const FileReader& read)
{
    // The output counts whatever the exit status: a tool that fails but
    // explains itself is still parsed (and reads as unknown).
    const auto output = [&](const char* tool, const QStringList& args) -> std::optional<QString> {
        if (auto out = run(QString::fromLatin1(tool), args, commandTimeout))
            return out->text;
        return std::nullopt;
    };
    const auto plist = [&](const QString& path) -> std::optional<QVariantMap> {
        const std::optional<QVariant> value = read(path);
        if (!value || value->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return value->toMap();
    };

    SecurityInputs in;
    in.firewallGlobal = output(ToolPaths::socketfilterfw, {QStringLiteral("--getglobalstate")});
    in.stealth = output(ToolPaths::socketfilterfw, {QStringLiteral("--getstealthmode")});
    in.blockAll = output(ToolPaths::socketfilterfw, {QStringLiteral("--getblockall")});
    in.allowSigned = output(ToolPaths::socketfilterfw, {QStringLiteral("--getallowsigned")});
    in.fileVault = output(ToolPaths::fdesetup, {QStringLiteral("status")});
    in.gatekeeper = output(ToolPaths::spctl, {QStringLiteral("--status")});
    in.sip = output(ToolPaths::csrutil, {QStringLiteral("status")});
    in.disabledServices = output(ToolPaths::launchctl, {QStringLiteral("print-disabled"), QStringLiteral("system")});
    in.cups = output(ToolPaths::cupsctl, {});
    in.softwareUpdate = plist(softwareUpdatePlist);
    in.appStore = plist(commercePlist);
    // A Mac that never turned Internet Sharing on has no NAT file at all.
    in.nat = plist(natPlist).value_or(QVariantMap());
    return in;
}

SecurityInputs gather()
{
    return gather([](const QString& path, const QStringList& args,
                     double timeout) { return VellCommand::run(path, args, timeout); },
                  [](const QString& path) { return PropertyList::readFile(path); });
}

} // namespace SecurityCheck
