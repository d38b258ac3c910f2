#pragma once

// Whether the screens are being drawn as pictures (the snapshot mode and the
// self-test set it while they draw). Process-wide; main thread only. The look
// layer owns the drawing; the monitor only reads the switch.
namespace VellRender {
bool snapshotMode();
void setSnapshotMode(bool on);
} // namespace VellRender
