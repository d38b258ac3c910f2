#pragma once

#include <QVariantMap>

class QWidget;

// What the user typed, chose and scrolled on one screen: the search texts,
// filters, period, segment and tester inputs a screen holds of its own, and
// the scroll positions of its lists. The main window keeps each screen it has
// built, so coming back to one puts back what a newly built screen starts
// with (`reset`), and a rebuild at another zoom carries the state across
// (`of`, then `restore`). Selections kept in the application model are not
// part of it: they outlive screens anyway.
namespace ScreenState {

QVariantMap of(QWidget* screen);
// Missing keys take the values a newly built screen starts with. Scroll
// positions are multiplied by `scale` (the new zoom over the old one) and
// set once the lists have their new size.
void restore(QWidget* screen, const QVariantMap& state, double scale = 1);
inline void reset(QWidget* screen)
{
    restore(screen, {});
}

} // namespace ScreenState
