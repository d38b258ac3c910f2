#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

// What the Settings screen shows for its stored preferences, apart from any
// widget. The screen shows values as they are stored (the defaults apply only
// to an unset key); the corrections the rest of the program applies when it
// reads them come in only where a stored value cannot be shown.
namespace SettingsTexts {

// The look interval as stored: 3 when unset; not a number (NaN) when the key
// holds something that is no number.
double storedPoll(const QVariant& stored);
// "Look every N second(s)" with the stored interval's whole seconds (the
// fraction dropped: a stored 1.9 shows 1, a stored 0 shows 0). A value with no
// whole number to show (not finite, or beyond the range of one) names the
// interval in effect instead.
QString intervalLabel(double stored, double inEffect);

// The slider's range, in whole seconds.
inline constexpr int sliderMinimum = 1;
inline constexpr int sliderMaximum = 15;
// Where the slider's handle sits for a stored interval: rounded and held to
// the slider's range (a stored 0 at the lowest position, 20 at the highest);
// the interval in effect when the stored one is not finite.
int sliderPosition(double stored, double inEffect);
// A slider value as the interval to store: the nearest whole second, halves
// away from zero.
double roundedSeconds(double value);

// The retention choices in order: 30 days, 90 days, 1 year, forever (0).
QList<std::pair<int, QString>> historyChoices();
// The history length as stored: 90 when unset or not a whole number.
int storedHistoryDays(const QVariant& stored);
// The choice shown selected: the stored length when it is one of the
// choices, else 90.
int selectedHistory(int storedDays);
// The sentence under the choice, from the stored length (not the choice
// shown: a stored 45 says 45 days).
QString retentionText(int storedDays);

// The privacy panel's explanation, naming the owner registry's host.
QString privacyText(const QString& registryHost);

} // namespace SettingsTexts
