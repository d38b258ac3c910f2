#pragma once

#include "Kit/HelpTopic.h"
#include "Kit/Theme.h"

#include <QList>
#include <QString>

#include <optional>

// The kit's one entry point, called once at start-up on the main thread,
// before any window or menu exists.
namespace CRVNKit {

inline const QString version = QStringLiteral("2.0.3");

// Names the application (the product's name when none is given), hands over
// the help pages and registers the extra themes whose ids are new.
void install(const std::optional<QString>& appName, const QList<CRVNHelpTopic>& helpTopics,
             const QList<CRVNTheme>& extraThemes);

} // namespace CRVNKit
