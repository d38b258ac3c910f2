#pragma once

#include "Base/SnapshotMode.h"

#include <QImage>
#include <QString>

#include <optional>

class QWidget;

// Drawing for pictures: the harness that renders a widget off screen into an
// image (for the tests and the snapshot mode), beside the process-wide
// snapshot switch. Main thread only.
namespace VellRender {

// Lays `widget` out at `width` logical pixels and the height it needs for
// that width, runs pending refreshes, and renders it at device pixel ratio 1
// without showing it on screen. The widget keeps that size.
QImage picture(QWidget* widget, int width);
// Writes a PNG; answers the reason when it cannot.
std::optional<QString> savePNG(const QImage& image, const QString& path);

} // namespace VellRender
