#include "Screens/ScreenViews.h"

QWidget* ScreenViews::history()
{
    return ScreenNotice::notInThisBuild(Screen::history);
}
