/*
 * Converts raw stored preference values into what the Settings screen shows: the look interval's
 * label and slider position, the retention choices and sentence, and the privacy text. The
 * functions hold no state. SettingsView reads Settings and VellPrefs, passes the values in, and
 * stores the slider value after rounding it here. NaN marks a stored value that is no number, and
 * conversions to int go through wholeNumber so that no out-of-range double is cast.
 */
#include "Screens/SettingsTexts.h"

#include "Base/VellPrefs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace SettingsTexts {

namespace {

// The whole part of a value that has one; none for a value whose whole part
// no int can hold (converting it would be undefined).
std::optional<int> wholeNumber(double value)
{
    // NaN and infinities have no whole part. A value like 1e12 truncates cleanly but exceeds int,
    // so it also gives none.
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    if (whole < double(std::numeric_limits<int>::min()) || whole > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(whole);
}

} // namespace

double storedPoll(const QVariant& stored)
{
    if (!stored.isValid())
        return 3.0;
    // Unset gives 3 seconds, and a value that is no number gives NaN. intervalLabel and
    // sliderPosition then fall back to the interval in effect.
    return VellPrefs::isNumber(stored) ? stored.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

QString intervalLabel(double stored, double inEffect)
{
    // The fallback runs from stored, to in effect, to 3. A stored NaN with 5 in effect shows "Look
    // every 5 seconds"; a stored 1.9 shows "Look every 1 second", singular.
    const int n = wholeNumber(stored).value_or(wholeNumber(inEffect).value_or(3));
    return QStringLiteral("Look every ") + QString::number(n) + QStringLiteral(" second") +
           (n == 1 ? QString() : QStringLiteral("s"));
}

int sliderPosition(double stored, double inEffect)
{
    const double shown = std::isfinite(stored) ? stored : inEffect;
    if (!std::isfinite(shown))
        return 3;
    // A stored 7.5 rounds to 8. A stored 0.4 rounds to 0 and is clamped up to 1, and 20 is clamped
    // down to 15.
    return int(std::clamp(std::round(shown), double(sliderMinimum), double(sliderMaximum)));
}

double roundedSeconds(double value)
{
    return std::round(value);
}

QList<std::pair<int, QString>> historyChoices()
{
    QList<std::pair<int, QString>> out;
    for (int days : VellPrefs::historyChoices) {
        QString label = days == 0     ? QStringLiteral("Forever")
                        : days == 365 ? QStringLiteral("1 year")
                                      : QString::number(days) + QStringLiteral(" days");
        out.append({days, label});
    }
    return out;
}

int storedHistoryDays(const QVariant& stored)
{
    if (!VellPrefs::isNumber(stored))
        return 90;
    const auto days = wholeNumber(stored.toDouble());
    // A stored 45.5 truncates to 45, which differs from 45.5, so the result is 90. A stored 45 is
    // returned as 45, even though it is not one of the choices.
    return days && double(*days) == stored.toDouble() ? *days : 90;
}

int selectedHistory(int storedDays)
{
    // This only picks the segment to highlight; the stored value is left untouched.
    return VellPrefs::historyChoices.contains(storedDays) ? storedDays : 90;
}

QString retentionText(int storedDays)
{
    if (storedDays == 0)
        return QStringLiteral("History is kept until you clear it.");
    const QString length = storedDays == 365 ? QStringLiteral("1 year")
                                             : QString::number(storedDays) + QStringLiteral(" days");
    return QStringLiteral("Connection history older than ") + length +
           QStringLiteral(" is removed automatically (checked at launch and every hour). Rules, apps and alerts are "
                          "always kept.");
}

QString privacyText(const QString& registryHost)
{
    return QString::fromUtf8("Off by default. When on, each new internet address is sent to the public internet "
                             "registry (RDAP, starting at ") +
           registryHost +
           QString::fromUtf8(") to find the company that owns it. When off, nothing is sent unless you press "
                             "\u201CWho owns this address?\u201D. Everything else stays on this Mac \u2014 there is "
                             "no account, no tracking and no cloud.");
}

} // namespace SettingsTexts
