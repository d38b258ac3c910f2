#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The picture mode: renders the screens to PNG files from a sample database.
namespace VellSnapshot {

inline const QString option = QStringLiteral("--pm-snapshot");

// With the option and its folder, renders the pictures into that folder and
// answers 0, or 1 when the sample database or a picture failed; none when
// the option or its folder is missing.
std::optional<int> handle(const QStringList& arguments);

} // namespace VellSnapshot
