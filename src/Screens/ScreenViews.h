#pragma once

#include "App/Screen.h"
#include "Store/Rule.h"

#include <QWidget>

// How the main window gets its screens: one factory per screen, each building
// a new widget of that screen's class on the shared instances. The window
// calls make() the first time the user switches to a screen and keeps the
// widget, hidden while another screen shows; the screen refreshes itself in
// place (see docs/ui.md).
namespace ScreenViews {

QWidget* dashboard();
QWidget* live();
QWidget* apps();
QWidget* rules();
QWidget* alerts();
QWidget* history();
QWidget* security();
QWidget* firewall();
QWidget* settings();

// The rule editor shown in the window's sheet.
QWidget* ruleEditor(const Rule& rule);

// Whether the screen shows stored data: without an open store the window
// shows a line saying so instead of building it.
bool needsStore(Screen screen);

// The screen's widget; without a store, a screen that needs one is replaced
// by a plain line saying that no database is open.
QWidget* make(Screen screen);

} // namespace ScreenViews

// One plain line in place of a screen that has nothing to show without a
// database.
class ScreenNotice : public QWidget {
    Q_OBJECT
public:
    explicit ScreenNotice(const QString& text, QWidget* parent = nullptr);
    QString text() const { return text_; }

private:
    QString text_;
};
