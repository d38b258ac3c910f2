/*
 * Holds the process-wide flags: testing is an atomic read and written relaxed, snapshot mode is a
 * plain bool for the main thread, and the mutation names live in a function-local static set.
 */
#include "Shared/VellRuntime.h"

namespace VellRuntime {

namespace {
std::atomic<bool> testing{false};
}

bool isTesting() { return testing.load(std::memory_order_relaxed); }
void setTesting(bool on) { testing.store(on, std::memory_order_relaxed); }

} // namespace VellRuntime

namespace VellRender {

namespace {
bool drawingPictures = false;
}

bool snapshotMode() { return drawingPictures; }
void setSnapshotMode(bool on) { drawingPictures = on; }

} // namespace VellRender

namespace VellMutation {

QSet<QString>& active()
{
    static QSet<QString> names;
    return names;
}

bool on(const QString&) { return false; }

} // namespace VellMutation
