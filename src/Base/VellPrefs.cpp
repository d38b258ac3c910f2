/*
 * Reads each preference from the shared settings through a few type rules: numbers of any width,
 * Booleans, and for some keys numeric or yes/true texts; anything else falls back to the key's
 * default. Setters write the value as given, except the history setter, which stores 90 for any
 * unknown choice.
 */
#include "Base/VellPrefs.h"

#include "Platform/Settings.h"

#include <QVariant>

#include <cmath>

namespace VellPrefs {

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

bool boolValue(const QString& key, bool fallback)
{
    const QVariant v = Settings::shared().value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Only exactly 0 or 1 count; a stored 2 or 0.5 gives the fallback.
    if (isNumber(v)) {
        const double d = v.toDouble();
        if (d == 0)
            return false;
        if (d == 1)
            return true;
    }
    return fallback;
}

double pollSeconds()
{
    const QVariant v = Settings::shared().value(pollKey);
    double seconds = 0;
    if (isNumber(v))
        seconds = v.toDouble();
    else if (v.typeId() == QMetaType::QString)
        seconds = v.toString().toDouble(); // the defaults system reads numeric texts too
    else if (v.typeId() == QMetaType::Bool)
        seconds = v.toBool() ? 1 : 0;
    // A non-finite value would give the timer no usable interval.
    if (!std::isfinite(seconds) || seconds == 0)
        return 3;
    // Example: 0.2 becomes 1 and 45 becomes 30; an unset or unparsable value reads as 0 and so
    // gives 3.
    return std::min(std::max(seconds, 1.0), 30.0);
}

bool monitorOn()
{
    return boolValue(monitorKey, true);
}
bool notifyOn()
{
    return boolValue(notifyKey, true);
}
bool ownerAuto()
{
    return boolValue(ownerAutoKey, false);
}
bool rdnsOn()
{
    return boolValue(rdnsKey, true);
}

bool devNotes()
{
    const QVariant v = Settings::shared().value(devNotesKey);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        // Numeric texts count by their value, so "0" is false and "2" is true; any other text is
        // false.
        return s == u"yes" || s == u"true" || s.toDouble() != 0;
    }
    // A stored Boolean converts to 1 or 0; an absent value is false.
    return v.isValid() && v.toDouble() != 0;
}

bool keepWatching()
{
    return boolValue(keepWatchingKey, true);
}
void setKeepWatching(bool on)
{
    Settings::shared().setValue(keepWatchingKey, on);
}
bool startAtLogin()
{
    return boolValue(startAtLoginKey, false);
}
void setStartAtLogin(bool on)
{
    Settings::shared().setValue(startAtLoginKey, on);
}

int historyDays()
{
    const QVariant v = Settings::shared().value(historyDaysKey);
    if (!isNumber(v))
        return 90;
    const double d = v.toDouble();
    // JSON keeps 90 and 90.0 alike; only a whole number counts as an integer.
    // Compared as doubles: a hand-edited 1e300 or NaN must never reach a
    // conversion to int.
    for (const int choice : historyChoices) {
        // Example: a stored 365.0 matches 365; 45 or 365.5 matches nothing and reads as 90.
        if (d == double(choice))
            return choice;
    }
    return 90;
}

void setHistoryDays(int days)
{
    Settings::shared().setValue(historyDaysKey, historyChoices.contains(days) ? days : 90);
}

} // namespace VellPrefs
