#include "Screens/ScreenViews.h"

QWidget* ScreenViews::security()
{
    return ScreenNotice::notInThisBuild(Screen::security);
}
