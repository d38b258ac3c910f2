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
