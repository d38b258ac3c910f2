#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// The menu-bar (tray) icon: the shield with a coloured status dot at its
// bottom-right corner.
namespace VellMenuIcon {

enum class State { watching, alerts, paused };

// Not running: paused; running with no open alert: watching; else alerts.
State state(bool running, qint64 openAlerts);
QColor dotColor(State state);
// "CRVN Portmoor — watching", "… — alerts waiting", "… — paused".
QString description(State state);

// A new image `size` × `size` points (drawn at twice the pixels for sharp
// scaling), in colour: the desktop shows it as it is.
QImage image(State state, int size = 18);
// The 18-point image of the state, drawn once for the life of the process.
const QImage& cached(State state);

} // namespace VellMenuIcon
