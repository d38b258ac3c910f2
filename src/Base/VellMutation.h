#pragma once

#include <QSet>
#include <QString>

// The self-test's mutation switchboard. The names are only announced: asking
// about any name answers false, so code always takes its normal branch.
namespace VellMutation {
QSet<QString>& active();
bool on(const QString& name);
} // namespace VellMutation
