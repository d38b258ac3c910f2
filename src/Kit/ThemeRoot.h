#pragma once

#include "Kit/Refresh.h"
#include "Kit/Theme.h"

#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;

// The full-window background: the theme's colour, a light-from-the-top sheen
// and an accent glow from the top-leading corner.
struct CVWindowBackground {
    static void paint(QPainter& p, const QRectF& rect);
};

// The widget palette of the kit's dark look (window, text, links, selection,
// tooltips, scroll bars).
QPalette cvPalette(const CVKitTheme& theme);

// The root of every window's content. It builds the content from `make` and
// builds it again, from scratch, whenever the stored theme id changes, so every
// view under it draws in the new theme with fresh view state (typed search
// texts, scroll positions); state kept in the application's models survives.
// The rebuild runs on the next event-loop turn after the change.
class CRVNThemeRoot : public QWidget {
    Q_OBJECT
public:
    explicit CRVNThemeRoot(std::function<QWidget*()> make, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    // The stored "crvn.theme" text, or the default id taken at construction.
    QString themeID() const { return themeID_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void build();
    void themeStored();

    std::function<QWidget*()> make_;
    QString defaultID_;
    QString themeID_;
    QPointer<QWidget> content_;
    RefreshScheduler refresh_;
};

// The "Theme" menu: one checkable item per registered theme, in registry
// order; choosing one stores its id. The stored id is marked (the default id
// taken when the menu is made while nothing is stored); a stored id that names
// no theme marks none.
namespace CRVNThemeCommands {
QMenu* makeMenu(QWidget* parent);
}
