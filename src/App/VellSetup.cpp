#include "App/VellSetup.h"

#include "App/AppModel.h"
#include "Base/VellInfo.h"
#include "Shared/VellError.h"
#include "Shared/WallClock.h"
#include "Store/VellStore.h"

#include <QCoreApplication>
#include <QDir>

namespace VellSetup {

namespace {

std::shared_ptr<VellStore> tryOpen(const QString& path, QString* error = nullptr)
{
    try {
        return std::make_shared<VellStore>(path);
    } catch (const VellError& e) {
        if (error)
            *error = e.errorDescription();
        return nullptr;
    }
}

} // namespace

const QString lossyPath = QStringLiteral("the path in PM_DB_PATH is not valid text, so it would name another file");

QString recoveryName(double time)
{
    return QStringLiteral("Portmoor (opened ") + VellStore::day(time) + QStringLiteral(").sqlite");
}

Opening open(const QString& configured, const QString& dataFolder, double now)
{
    QString error;
    if (auto store = tryOpen(configured, &error))
        return {std::move(store), std::nullopt};
    return recover(configured, error, dataFolder, now);
}

Opening recover(const QString& configured, const QString& error, const QString& dataFolder, double now)
{
    // The configured file stays exactly as it is: the user may still recover
    // it. Why the recovery database failed too is not worth a second reason.
    auto recovery = tryOpen(QDir(dataFolder).filePath(recoveryName(now)));
    const QString opening = QStringLiteral("Your Portmoor database could not be opened (") + error +
                            QStringLiteral("). It was left untouched at ") + configured;
    const QString outcome = recovery
                                ? QStringLiteral(". A new database was opened instead.")
                                : QStringLiteral(
                                      ". A new database could not be opened either, so nothing is being recorded.");
    return {std::move(recovery), opening + outcome};
}

void openStore()
{
    const double now = WallClock::now();
    const QString configured = VellInfo::databasePath();
    // Opened by its decoded name, a path that is no text would create and
    // fill another file beside the user's own.
    Opening opening = VellInfo::databasePathIsLossy() ? recover(configured, lossyPath, VellInfo::dataFolder(), now)
                                                      : open(configured, VellInfo::dataFolder(), now);
    VellStore::setShared(std::move(opening.store));
    if (!opening.message)
        return;
    // The model is made on first use, after the application has started.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [message = *opening.message] { AppModel::shared().setMessage(message); },
        Qt::QueuedConnection);
}

} // namespace VellSetup
