#pragma once

#include "Capture/AppIdentity.h"
#include "Capture/NetModel.h"

#include <QList>
#include <QString>

class VellStore;

// The sample the picture mode draws: eleven apps with five hours of made-up
// looks fed through the real monitor, so history, traffic, app states and
// alerts are the monitor's own results; rules with notes, host names, two
// decisions, a Security Check, a firewall app list and one address owner.
namespace VellSnapshot {

struct SampleDestination {
    QString address;
    qint64 port = 0;
    NetProto proto = NetProto::tcp;
};

struct SampleApp {
    AppIdentity identity;
    qint32 pid = 0;
    QList<SampleDestination> destinations;
    int firstLook = 0; // the look from which the app is online
};

// The apps in their fixed order: an app's position is its phase in the
// traffic waves.
const QList<SampleApp>& sampleApps();

// The looks, two minutes apart, the last two minutes before the filling.
inline constexpr int sampleLooks = 150;
inline constexpr double lookSpacing = 120;
// The photo-sync app: the new-app alert left open for the toast, the live
// row selected in the live-connection pictures.
inline const QString photoSyncName = QStringLiteral("Photo Sync Helper");
// The destination of the one sample Block rule.
inline const QString photoSyncAddress = QStringLiteral("203.0.113.66");

// Fills `store`, which is the shared store, and the shared application
// model. Store errors are dropped one by one; the pictures then show
// whatever was kept.
void fillSample(VellStore& store);

} // namespace VellSnapshot
