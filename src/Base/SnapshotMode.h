#pragma once

// Whether the screens are being drawn as pictures: the snapshot mode and the
// self-test set it while they draw; the monitor only reads it. Main thread only.
namespace VellRender {
bool snapshotMode();
void setSnapshotMode(bool on);
} // namespace VellRender
