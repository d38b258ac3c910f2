/*
 * Answers the kit's questions about its host application: the current theme, information values
 * and the application name. Theme and values go through replaceable function objects whose
 * defaults read the theme registry and the Qt application object. The name is resolved lazily from
 * those values and kept in one static slot that setAppName overwrites.
 */
#include "Kit/KitHost.h"

#include "Base/Opener.h"

#include <QGuiApplication>

#include <optional>

namespace CRVNKitHost {

namespace {

// A function-local static, so the slot is built on first use rather than during static
// initialisation.
std::optional<QString>& appNameStorage()
{
    static std::optional<QString> name;
    return name;
}

} // namespace

std::function<CVKitTheme()> theme = chosenTheme;
std::function<QVariant(const QString&)> bundleValue = applicationValue;

CVKitTheme chosenTheme()
{
    return CRVNThemes::current().kitTheme();
}

QVariant applicationValue(const QString& key)
{
    QString value;
    if (key == u"CFBundleDisplayName")
        value = QGuiApplication::applicationDisplayName();
    else if (key == u"CFBundleName")
        value = QCoreApplication::applicationName();
    else if (key == u"CFBundleShortVersionString")
        value = QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral(PM_VERSION)
                                                                 : QCoreApplication::applicationVersion();
    else if (key == u"CFBundleVersion")
        value = QStringLiteral(PM_BUILD_NUMBER);
    // An empty answer becomes an invalid QVariant, so bundleText reports it as absent and
    // bundleAppName tries its next fallback.
    return value.isEmpty() ? QVariant() : QVariant(value);
}

std::optional<QString> bundleText(const QString& key)
{
    const QVariant v = bundleValue ? bundleValue(key) : QVariant();
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

QString bundleAppName()
{
    return bundleText(QStringLiteral("CFBundleDisplayName"))
        .value_or(bundleText(QStringLiteral("CFBundleName")).value_or(QStringLiteral("CRVN App")));
}

QString appName()
{
    std::optional<QString>& name = appNameStorage();
    // Resolved once, so a later change of the application's display name shows only through
    // setAppName.
    if (!name)
        name = bundleAppName();
    return *name;
}

void setAppName(const QString& name)
{
    appNameStorage() = name;
}

const QUrl& creditURL()
{
    static const QUrl url(QStringLiteral("https://corvane.example"));
    return url;
}

void openCreditURL()
{
    if (Opener::open)
        Opener::open(creditURL());
}

} // namespace CRVNKitHost
