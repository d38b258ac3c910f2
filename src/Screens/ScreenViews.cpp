/*
 * Builds the widget for a Screen value. For the screens that read the store, it shows a
 * ScreenNotice instead while VellStore::shared() is null.
 */
#include "Screens/ScreenViews.h"

#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"
#include "Store/VellStore.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ScreenViews {

// Which screens show data from the store and so cannot be built without an open database.
bool needsStore(Screen screen)
{
    switch (screen) {
    case Screen::dashboard:
    case Screen::apps:
    case Screen::rules:
    case Screen::alerts:
    case Screen::history: return true;
    case Screen::live:
    case Screen::security:
    case Screen::firewall:
    case Screen::settings: return false;
    }
    // A value outside the listed enumerators is treated as needing the store.
    return true;
}

QWidget* make(Screen screen)
{
    // The check runs before the switch, so no builder of a store screen runs without a store.
    if (needsStore(screen) && !VellStore::shared())
        return new ScreenNotice(QObject::tr("No database is open, so there is nothing to show here."));
    switch (screen) {
    case Screen::dashboard: return dashboard();
    case Screen::live: return live();
    case Screen::apps: return apps();
    case Screen::rules: return rules();
    case Screen::alerts: return alerts();
    case Screen::history: return history();
    case Screen::security: return security();
    case Screen::firewall: return firewall();
    case Screen::settings: return settings();
    }
    // Reached only for a value outside the listed enumerators.
    return nullptr;
}

} // namespace ScreenViews

// A dim, padded label at the top, with a stretch below it holding the label up.
ScreenNotice::ScreenNotice(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(cvPx(20), cvPx(20), cvPx(20), cvPx(20));
    column->addWidget(cvPlainLabel(text, cvFont(13), VellColors().dim(), this));
    column->addStretch(1);
}
