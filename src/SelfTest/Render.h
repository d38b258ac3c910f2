#pragma once

#include "App/AppModel.h"
#include "App/Screen.h"
#include "Store/Rule.h"

#include <QImage>

// The main window and the rule editor drawn off-screen as the render group
// draws them, from the shared model, monitor and store.
namespace VellSelfTest::RenderCheck {

// The width the window is drawn at, and the least size a drawn screen has.
inline constexpr int windowWidth = 1300;
inline constexpr int leastWidth = 1000;
inline constexpr int leastHeight = 300;
inline constexpr int editorWidth = 640;

// The main window in its theme root showing `screen` (which the shared
// model then keeps), at windowWidth and the height it needs.
QImage screen(Screen screen);
// The rule editor sheet's content on `rule`, in its own theme root.
QImage ruleEditor(const Rule& rule);

// The Security Check the screens draw: the shared model takes `reading` as
// the answer of a check. Waits for the model to take it.
void showSecurity(const AppModel::SecurityReading& reading);
// The same with the items of the all-good recorded answers.
void showGoodSecurity();

} // namespace VellSelfTest::RenderCheck
