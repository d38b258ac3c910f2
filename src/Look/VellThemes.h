#pragma once

#include "Kit/Theme.h"

#include <QList>
#include <QString>

// The application's own theme, which is also its default.
namespace VellThemes {

inline const QString titaniumID = QStringLiteral("titanium-vell");
// Made once on first use.
const QList<CRVNTheme>& extras();

} // namespace VellThemes
