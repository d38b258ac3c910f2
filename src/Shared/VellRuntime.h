#pragma once

#include <QSet>
#include <QString>

#include <atomic>

// Process-wide switches that keep the self-test and the snapshot mode away
// from the real machine. Set only before the work that reads them starts.
namespace VellRuntime {
bool isTesting();
void setTesting(bool on);
} // namespace VellRuntime

// Whether the screens are being drawn as pictures: the snapshot mode and the
// self-test set it while they draw; the monitor only reads it. Main thread only.
namespace VellRender {
bool snapshotMode();
void setSnapshotMode(bool on);
} // namespace VellRender

// The self-test's mutation switchboard. The names are only announced: asking
// about any name answers false, so code always takes its normal branch.
namespace VellMutation {
QSet<QString>& active();
bool on(const QString& name);
} // namespace VellMutation
