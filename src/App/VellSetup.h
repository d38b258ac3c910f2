#pragma once

#include <QString>

#include <memory>
#include <optional>

class VellStore;

// The start-up steps that run once, after the command-line dispatch and
// before any window exists.
namespace VellSetup {

// The recovery database's file name for the local day of `time`:
// "Portmoor (opened 2026-09-21).sqlite".
QString recoveryName(double time);

struct Opening {
    std::shared_ptr<VellStore> store; // none when no database could be opened
    std::optional<QString> message;   // what the user must be told, if anything
};

// Opens the database at `configured`. When that fails, opens the recovery
// database for the day of `now` in `dataFolder` instead and explains why,
// naming the first error and the configured file, which is never touched.
Opening open(const QString& configured, const QString& dataFolder, double now);
// The second half of open: the configured database was not opened because
// of `error` (the reason the message names).
Opening recover(const QString& configured, const QString& error, const QString& dataFolder, double now);

// The reason given when PM_DB_PATH cannot be used byte for byte.
extern const QString lossyPath;

// Opens the configured database (VellInfo::databasePath) or the recovery
// database and makes it the shared store. A message for the user reaches the
// application model's banner once the main event loop turns.
void openStore();

} // namespace VellSetup
