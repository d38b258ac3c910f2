#pragma once

#include <QString>

#include <array>
#include <optional>

// The verdict on one Security Check item.
enum class CheckStatus { good, warning, bad, info, unknown };

namespace CheckStatuses {
inline constexpr std::array<CheckStatus, 5> allCases{CheckStatus::good, CheckStatus::warning, CheckStatus::bad,
                                                     CheckStatus::info, CheckStatus::unknown};
// The stored form: the case name ("good", "warning", ...).
QString text(CheckStatus status);
// Exactly one of the five texts, as written; anything else gives none.
std::optional<CheckStatus> fromText(const QString& text);
// What the user reads ("Looks good", "Couldn't read", ...).
QString label(CheckStatus status);
} // namespace CheckStatuses
