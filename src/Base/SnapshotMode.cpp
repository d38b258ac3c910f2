/*
 * One unsynchronised flag behind the snapshot-mode getter and setter; unset at start.
 */
#include "Base/SnapshotMode.h"

namespace VellRender {

namespace {
bool drawingPictures = false;
}

bool snapshotMode()
{
    return drawingPictures;
}
void setSnapshotMode(bool on)
{
    drawingPictures = on;
}

} // namespace VellRender
