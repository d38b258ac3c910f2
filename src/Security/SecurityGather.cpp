#include "Platform/PropertyList.h"
#include "Platform/ToolPaths.h"
#include "Security/SecurityCheck.h"

#include <QFile>

#include <cerrno>
#include <utility>

#include <sys/stat.h>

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
    const auto dictionary = [](const PreferenceFile& file) -> std::optional<QVariantMap> {
        if (!file.value || file.value->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return file.value->toMap();
    };
    const auto plist = [&](const QString& path) { return dictionary(read(path)); };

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
    // A Mac that never turned Internet Sharing on has no NAT file at all; one
    // that is there but cannot be read says nothing of it.
    const PreferenceFile nat = read(natPlist);
    in.nat = nat.exists ? dictionary(nat) : QVariantMap();
    return in;
}

PreferenceFile readPreferenceFile(const QString& path)
{
    if (auto value = PropertyList::readFile(path))
        return {true, std::move(value)};
    // Only "no such file" is absence: a file the check may not open, a link
    // that leads nowhere or a folder that cannot be searched may hide one.
    struct stat info {};
    const bool absent = lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT;
    return {!absent, std::nullopt};
}

SecurityInputs gather()
{
    return gather([](const QString& path, const QStringList& args,
                     double timeout) { return VellCommand::run(path, args, timeout); },
                  readPreferenceFile);
}

} // namespace SecurityCheck
