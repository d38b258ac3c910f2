/*
 * Paints the window background, builds the Qt palette for a kit theme, and hosts window content
 * that is rebuilt when the stored theme id changes. CRVNThemeRoot watches the theme setting
 * through its RefreshScheduler. themeStored resolves the stored id and calls build only when it
 * differs from the last one. build applies the palette of CRVNKitHost::theme() and replaces the
 * content with a fresh make_() result. The Theme menu writes the chosen id to the settings and
 * re-marks its items whenever that setting changes, so the menu and the roots follow one stored
 * value.
 */
#include "Kit/ThemeRoot.h"

#include "Kit/Controls.h"
#include "Kit/KitHost.h"
#include "Kit/Paint.h"
#include "Platform/Settings.h"

#include <QMenu>
#include <QPainter>
#include <QRadialGradient>
#include <QToolTip>
#include <QVBoxLayout>

void CVWindowBackground::paint(QPainter& p, const QRectF& rect)
{
    const CVKitTheme theme = CRVNKitHost::theme();
    // save and restore hand the painter back to the caller unchanged after the three layered
    // fills.
    p.save();
    p.fillRect(rect, theme.bg);

    // A vertical gradient adds 7% white at the top, nothing in the middle, and 25% black at the
    // bottom.
    QLinearGradient sheen(rect.topLeft(), rect.bottomLeft());
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.07f));
    sheen.setColorAt(0.5, Qt::transparent);
    sheen.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.25f));
    p.fillRect(rect, sheen);

    // From 10 points out the accent fades to nothing at 700 points.
    QRadialGradient glow(rect.topLeft(), 700);
    // Stops are fractions of the 700-point radius: 10/700 ≈ 0.014. Inside that distance the first
    // stop's 18% accent applies.
    glow.setColorAt(10.0 / 700, CVPaint::alpha(theme.accent, 0.18));
    glow.setColorAt(1, CVPaint::alpha(theme.accent, 0));
    p.fillRect(rect, glow);
    p.restore();
}

QPalette cvPalette(const CVKitTheme& theme)
{
    QPalette pal;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Only the disabled group differs, and only in its text colours, which drop to 45%
        // opacity; every other role is the same in all three groups.
        const bool off = group == QPalette::Disabled;
        const QColor text = off ? CVPaint::alpha(theme.text, 0.45) : theme.text;
        pal.setColor(group, QPalette::Window, theme.bg);
        pal.setColor(group, QPalette::WindowText, text);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::ButtonText, text);
        pal.setColor(group, QPalette::BrightText, Qt::white);
        pal.setColor(group, QPalette::PlaceholderText, CVPaint::alpha(theme.dim, 0.8));
        pal.setColor(group, QPalette::Base, theme.panelBottom);
        pal.setColor(group, QPalette::AlternateBase, theme.panelTop);
        pal.setColor(group, QPalette::Button, theme.panelTop);
        pal.setColor(group, QPalette::Light, CVPaint::grey(1, 0.25));
        pal.setColor(group, QPalette::Midlight, theme.panelTop.lighter(130));
        pal.setColor(group, QPalette::Mid, theme.panelBottom);
        pal.setColor(group, QPalette::Dark, theme.bg.darker(150));
        pal.setColor(group, QPalette::Shadow, Qt::black);
        pal.setColor(group, QPalette::Highlight, CVPaint::alpha(theme.accent, 0.85));
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
        // The dark look's link tint.
        pal.setColor(group, QPalette::Link, QColor(0x41, 0x9C, 0xFF));
        pal.setColor(group, QPalette::LinkVisited, QColor(0x41, 0x9C, 0xFF));
        pal.setColor(group, QPalette::ToolTipBase, theme.panelTop);
        pal.setColor(group, QPalette::ToolTipText, theme.text);
    }
    return pal;
}

CRVNThemeRoot::CRVNThemeRoot(std::function<QWidget*()> make, QWidget* parent)
    : QWidget(parent), make_(std::move(make)), defaultID_(CRVNThemes::defaultID()),
      refresh_(this, [this] { themeStored(); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    refresh_.observeSetting(CRVNThemes::key);
    // The id is seeded before the first build so that the first change notification has something
    // to compare with. defaultID_ is fixed at construction, so a later setDefaultID does not
    // change this root's fallback.
    themeID_ = CRVNThemes::storedID().value_or(defaultID_);
    build();
}

void CRVNThemeRoot::build()
{
    const QPalette pal = cvPalette(CRVNKitHost::theme());
    setPalette(pal);
    // The tooltip palette is application-wide, so the root built last decides how every tooltip
    // looks.
    QToolTip::setPalette(pal);
    // content_ is a QPointer, so content already destroyed elsewhere reads as null here. The old
    // tree is deleted before make_ runs, so the old and new trees never exist at the same time.
    delete content_;
    // With no make_ function, the root shows only the painted background.
    content_ = make_ ? make_() : nullptr;
    if (content_)
        layout()->addWidget(content_);
    update();
}

void CRVNThemeRoot::themeStored()
{
    const QString id = CRVNThemes::storedID().value_or(defaultID_);
    // A notification that resolves to the same id does not rebuild, so the views keep their typed
    // text and scroll positions.
    if (id == themeID_)
        return;
    themeID_ = id;
    build();
}

void CRVNThemeRoot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The background covers the whole widget; the content is painted on top of it.
    CVWindowBackground::paint(p, rect());
}

namespace CRVNThemeCommands {

QMenu* makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(QObject::tr("Theme"), parent);
    // The fallback is taken once, when the menu is made; a later setDefaultID does not change it.
    const QString fallback = CRVNThemes::defaultID();
    for (const CRVNTheme& theme : CRVNThemes::all()) {
        QAction* item = menu->addAction(cvMenuText(theme.name));
        item->setCheckable(true);
        item->setData(theme.id);
        // Triggering an item only stores its id; the check marks change through the settings
        // signal connected below.
        QObject::connect(item, &QAction::triggered, menu, [id = theme.id] { CRVNThemes::setCurrentID(id); });
    }
    // There is no action group, so this lambda alone keeps at most one item checked: it sets each
    // item's check from a comparison with the stored id.
    const auto mark = [menu, fallback] {
        const QString id = CRVNThemes::storedID().value_or(fallback);
        for (QAction* item : menu->actions())
            item->setChecked(item->data().toString() == id);
    };
    mark();
    // Using the menu as the connection's context ends the connection when the menu is destroyed,
    // so mark never runs against a deleted menu.
    QObject::connect(&Settings::shared(), &Settings::changed, menu, [mark](const QString& key) {
        if (key == CRVNThemes::key)
            mark();
    });
    return menu;
}

} // namespace CRVNThemeCommands
