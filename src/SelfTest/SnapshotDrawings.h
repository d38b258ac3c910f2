#pragma once

class QWidget;
struct CRVNHelpTopic;
struct MenuBarSummary;

// The two pictures of the picture mode that are drawings made for it rather
// than a window of the program: one help page on a panel, and a still
// drawing of the menu-bar menu with the icon in each of its states.
namespace VellSnapshot {

// The topic's title over its body, on a panel.
QWidget* helpPanel(const CRVNHelpTopic& topic);

// The icon in each state over the menu as it stands now.
QWidget* menuBarDrawing(const MenuBarSummary& summary);

} // namespace VellSnapshot
