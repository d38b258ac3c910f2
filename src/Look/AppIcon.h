#pragma once

#include "Capture/AppIdentity.h"

#include <QIcon>

#include <optional>

// The resolver's icon lookup lives here, beside the widgets, because icons
// need the graphical side of Qt and the capture layer must not link it.
namespace AppResolver {

// The desktop's icon for the identity's path; none without a path, for a
// path where no file exists, or when the desktop has no icon for it. Call
// it on the user-interface thread.
std::optional<QIcon> icon(const AppIdentity& app);

} // namespace AppResolver
