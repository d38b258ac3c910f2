#pragma once

#include "Look/GlowGraph.h"

#include <QList>
#include <QString>

class QWidget;

// A sheet showing every kit control and the traffic graph, for pictures and
// the real-window test.
namespace KitSheet {

// The graph fixtures: no point, one, two, and 150 with a peak.
QList<GlowGraph::Rate> graphPoints(int count);
// A plain rate text (the product's formatter lives with the store).
QString rateText(double bytesPerSecond);
// Builds the sheet at the current zoom scale, in the current theme.
QWidget* make();

} // namespace KitSheet
