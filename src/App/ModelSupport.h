#pragma once

#include "Shared/VellError.h"
#include "Shared/WallClock.h"
#include "Store/Exporter.h"

#include <QString>

#include <exception>

// Shared by the model's implementation files.
namespace ModelSupport {

inline double now()
{
    return WallClock::now();
}

// The description the user reads for any error an action meets.
inline QString errorText(const std::exception& error)
{
    if (const auto* e = dynamic_cast<const VellError*>(&error))
        return e->errorDescription();
    if (const auto* e = dynamic_cast<const FileError*>(&error))
        return e->text();
    return QString::fromUtf8(error.what());
}

} // namespace ModelSupport
