#include "Screens/ScreenViews.h"

QWidget* ScreenViews::settings()
{
    return ScreenNotice::notInThisBuild(Screen::settings);
}
