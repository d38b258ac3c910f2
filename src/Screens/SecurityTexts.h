#pragma once

#include "Security/CheckStatus.h"
#include "Security/SecurityCheck.h"

#include <QColor>
#include <QString>

struct VellColors;

// What the Mac Security Check screen says about a score and an item's
// status, apart from any widget.
namespace SecurityTexts {

inline const QString ringSublabel = QStringLiteral("LOOK GOOD");

// "–" with nothing counted yet, else "good/total" ("7/8").
QString ringLabel(const SecurityCheck::Score& score);
// good ÷ total; 0 with nothing counted yet.
double ringValue(const SecurityCheck::Score& score);
// "Checking your Mac…" with nothing counted yet, "Your Mac's built-in
// protections look good." when every counted item is good, else how many
// settings are worth a look.
QString headline(const SecurityCheck::Score& score);
// "Check Again", or "Checking…" while a check runs.
QString recheckTitle(bool checking);

// The symbol in an item's badge.
QString badgeSymbol(CheckStatus status);
// The colour of the item's "What to do:" line: dim for good items, and the
// warning orange (not red) for bad ones so the advice reads as a next step.
QColor adviceColor(CheckStatus status, const VellColors& colors);

} // namespace SecurityTexts
