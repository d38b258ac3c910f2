#include "Screens/ScreenViews.h"

QWidget* ScreenViews::alerts()
{
    return ScreenNotice::notInThisBuild(Screen::alerts);
}
