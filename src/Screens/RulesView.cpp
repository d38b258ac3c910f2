#include "Screens/ScreenViews.h"

QWidget* ScreenViews::rules()
{
    return ScreenNotice::notInThisBuild(Screen::rules);
}
