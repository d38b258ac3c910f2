#pragma once

#include "Kit/Theme.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

// What the kit asks of the application it runs in. Main thread only.
namespace CRVNKitHost {

// Every kit control calls this each time it draws. Replaceable; the default
// resolves the chosen theme exactly as CRVNThemes::current() does.
extern std::function<CVKitTheme()> theme;
CVKitTheme chosenTheme();

// The application's information values ("CFBundleDisplayName", "CFBundleName",
// "CFBundleShortVersionString", "CFBundleVersion"). Replaceable; the default
// answers from the application object (display name, name, version), the
// version falling back to the build's project version, and the build number
// from the build (CMake's PM_BUILD_NUMBER; absent when empty). An answer that
// is not a text counts as absent.
extern std::function<QVariant(const QString& key)> bundleValue;
QVariant applicationValue(const QString& key);
// bundleValue's answer when it is a text, else none.
std::optional<QString> bundleText(const QString& key);

// The bundle's display name, else its name, else "CRVN App".
QString bundleAppName();
// bundleAppName() taken on first use; the kit's install call replaces it.
QString appName();
void setAppName(const QString& name);

inline const QString creditName = QStringLiteral("Corvane");
// The maker's web address, and opening it in the browser (through Opener).
const QUrl& creditURL();
void openCreditURL();

} // namespace CRVNKitHost
