#include "Screens/ScreenViews.h"

QWidget* ScreenViews::dashboard()
{
    return ScreenNotice::notInThisBuild(Screen::dashboard);
}
