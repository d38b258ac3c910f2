#include "Screens/ScreenViews.h"

QWidget* ScreenViews::firewall()
{
    return ScreenNotice::notInThisBuild(Screen::firewall);
}
