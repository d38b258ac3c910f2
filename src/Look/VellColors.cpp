/*
 * Builds the screens' colours: theme colours come from the stored theme copy, while check results,
 * rule actions and app states get fixed colours that ignore the theme. appStatus reuses action's
 * colours, so an app state and the matching rule action look alike.
 */
#include "Look/VellColors.h"

#include <algorithm>

VellColors::VellColors() : t(CRVNThemes::current()) {}

VellColors::VellColors(const CRVNTheme& theme) : t(theme) {}

QColor VellColors::outgoing() const
{
    return QColor::fromRgbF(1.0f, 0.7f, 0.3f);
}

CRVNTheme::RGB VellColors::incomingFor(const CRVNTheme::RGB& accent)
{
    // With channels in 0..1 the sums reach at most 0.615, 0.956 and 0.989, so min only clamps
    // larger inputs. For example, accent (1.0, 0.5, 0.0) gives (0.615, 0.731, 0.539).
    const auto channel = [](double a, double c) { return std::min(1.0, a * 0.45 + c); };
    return {channel(accent.r, 0.165), channel(accent.g, 0.506), channel(accent.b, 0.539)};
}

QColor VellColors::systemOrange()
{
    return QColor(0xFF, 0x9F, 0x0A);
}

QColor VellColors::systemGray()
{
    return QColor(0x8E, 0x8E, 0x93);
}

QColor VellColors::status(CheckStatus status)
{
    switch (status) {
    case CheckStatus::good: return QColor::fromRgbF(0.28f, 0.85f, 0.48f);
    case CheckStatus::warning: return systemOrange();
    case CheckStatus::bad: return QColor::fromRgbF(1.0f, 0.33f, 0.33f);
    case CheckStatus::info: return QColor::fromRgbF(0.45f, 0.7f, 1.0f);
    case CheckStatus::unknown: return systemGray();
    }
    // Reached only for a value outside the listed cases, such as an integer cast to the enum.
    return systemGray();
}

QColor VellColors::action(RuleAction action)
{
    switch (action) {
    case RuleAction::allow: return QColor::fromRgbF(0.25f, 0.75f, 0.45f);
    case RuleAction::alert: return QColor::fromRgbF(0.95f, 0.65f, 0.15f);
    case RuleAction::block: return QColor::fromRgbF(0.9f, 0.28f, 0.3f);
    }
    return systemGray();
}

QColor VellColors::appStatus(AppStatus status)
{
    switch (status) {
    case AppStatus::new_: return action(RuleAction::alert);
    case AppStatus::learned: return systemGray();
    case AppStatus::allowed: return action(RuleAction::allow);
    case AppStatus::suspicious: return action(RuleAction::block);
    }
    return systemGray();
}
