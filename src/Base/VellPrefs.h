#pragma once

#include <QList>
#include <QString>

class QVariant;

// Typed access to the product's preferences. Readers never cache and never
// fail: an absent, mistyped or out-of-range stored value reads as the key's
// default.
namespace VellPrefs {

inline const QString pollKey = QStringLiteral("pm.pollSeconds");
inline const QString monitorKey = QStringLiteral("pm.monitorOn");
inline const QString notifyKey = QStringLiteral("pm.notifyNewApps");
inline const QString ownerAutoKey = QStringLiteral("pm.autoOwnerLookup");
inline const QString rdnsKey = QStringLiteral("pm.reverseDNS");
inline const QString devNotesKey = QStringLiteral("pm.showDeveloperNotes");
inline const QString keepWatchingKey = QStringLiteral("pm.keepWatching");
inline const QString startAtLoginKey = QStringLiteral("pm.startAtLogin");
inline const QString historyDaysKey = QStringLiteral("pm.historyDays");

// Retention choices in days; 0 keeps history forever.
inline const QList<int> historyChoices{30, 90, 365, 0};

double pollSeconds();
bool monitorOn();
bool notifyOn();
bool ownerAuto();
bool rdnsOn();
bool devNotes();
bool keepWatching();
void setKeepWatching(bool on);
bool startAtLogin();
void setStartAtLogin(bool on);
int historyDays();
void setHistoryDays(int days);

// Whether a stored value is a number (of any width), as opposed to a text,
// a Boolean or nothing.
bool isNumber(const QVariant& value);

// The Boolean rule shared with the kit's own keys: a stored Boolean (or the
// numbers 0 and 1) answers itself, anything else gives the default.
bool boolValue(const QString& key, bool fallback);

} // namespace VellPrefs
