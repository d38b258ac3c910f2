#include "Screens/ScreenViews.h"

QWidget* ScreenViews::apps()
{
    return ScreenNotice::notInThisBuild(Screen::apps);
}
