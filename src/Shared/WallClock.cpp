#include "Shared/WallClock.h"

#include <QDateTime>

#include <atomic>
#include <cmath>
#include <limits>

namespace WallClock {

namespace {
// Not a number while the system clock rules; an atomic so that worker
// threads stamping looks never race a test that moves the clock.
std::atomic<double> fixed{std::numeric_limits<double>::quiet_NaN()};
} // namespace

double now()
{
    const double f = fixed.load(std::memory_order_relaxed);
    if (!std::isnan(f))
        return f;
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void setFixed(std::optional<double> time)
{
    fixed.store(time.value_or(std::numeric_limits<double>::quiet_NaN()), std::memory_order_relaxed);
}

void advance(double seconds)
{
    double f = fixed.load(std::memory_order_relaxed);
    while (!std::isnan(f) && !fixed.compare_exchange_weak(f, f + seconds, std::memory_order_relaxed)) {}
}

} // namespace WallClock
