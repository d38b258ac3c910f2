#include "Screens/ScreenViews.h"

QWidget* ScreenViews::live()
{
    return ScreenNotice::notInThisBuild(Screen::live);
}
