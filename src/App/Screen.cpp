/*
 * Maps each Screen to its id, title and symbol through a single table indexed by the enum's value.
 * fromText reverses the id mapping with caseNamed over allCases.
 */
#include "App/Screen.h"

#include "Shared/EnumText.h"

namespace Screens {

namespace {

struct Facts {
    const char* id;
    const char* title;
    const char* symbol;
};

// Rows must stay in the enum's declaration order, because of() indexes by the underlying value:
// Screen::rules, value 3, reads the fourth row.
constexpr std::array<Facts, 9> facts{{
    {"dashboard", "Vell", "shield.lefthalf.filled"},
    {"live", "Live Connections", "waveform.path.ecg"},
    {"apps", "Apps", "square.grid.2x2.fill"},
    {"rules", "Rules", "list.bullet.rectangle.fill"},
    {"alerts", "Alerts", "bell.badge.fill"},
    {"history", "History", "clock.arrow.circlepath"},
    {"security", "Mac Security Check", "checkmark.seal.fill"},
    {"firewall", "macOS Firewall", "flame.fill"},
    {"settings", "Settings", "gearshape.fill"},
}};

const Facts& of(Screen screen)
{
    return facts[size_t(screen)];
}

} // namespace

QString id(Screen screen)
{
    return QString::fromLatin1(of(screen).id);
}
QString title(Screen screen)
{
    return QString::fromLatin1(of(screen).title);
}
QString symbol(Screen screen)
{
    return QString::fromLatin1(of(screen).symbol);
}

std::optional<Screen> fromText(const QString& text)
{
    return caseNamed(allCases, id, text);
}

} // namespace Screens
