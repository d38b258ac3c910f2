/*
 * Builds widgets for snapshot pictures: a help topic laid out as a titled panel, and a drawing of
 * the menu-bar item with its three icon states above a mock of its menu. The menu's text comes
 * from a MenuBarSummary and is turned into lines, where an empty title marks a divider and a
 * non-empty shortcut adds a second label at the trailing edge. All lengths pass through cvPx and
 * the text colour comes from the kit host's theme. Each public function returns a new widget with
 * no parent, and the caller then owns it.
 */
#include "SelfTest/SnapshotDrawings.h"

#include "App/MenuBarSummary.h"
#include "Base/VellInfo.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/HelpTopic.h"
#include "Kit/HelpViewer.h"
#include "Kit/Keys.h"
#include "Kit/KitHost.h"
#include "Kit/Paint.h"
#include "Kit/Panel.h"
#include "Kit/Zoom.h"
#include "Look/VellMenuIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace VellSnapshot {

namespace {

// A widget whose layout sits on a rounded fill of one colour.
class Plate : public QWidget {
public:
    // The radius is given in the same unscaled units as the other lengths and passes through cvPx
    // when painting.
    Plate(const QColor& fill, double radius) : fill_(fill), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the rounded path is filled, so the corners show whatever lies behind the plate.
        p.fillPath(CVPaint::rounded(QRectF(rect()), cvPx(radius_)), fill_);
    }

private:
    QColor fill_;
    double radius_;
};

// Returns a column with the state's icon on a light rounded tile and the label centred beneath it.
QWidget* iconColumn(VellMenuIcon::State state, const QString& label)
{
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(cvPx(6));

    auto* tile = new Plate(CVPaint::grey(0.92), 10);
    auto* inTile = new QVBoxLayout(tile);
    const int pad = cvPx(8);
    inTile->setContentsMargins(pad, pad, pad, pad);
    auto* icon = new QLabel;
    const int side = cvPx(54);
    // The icon comes at twice the pixels; the picture is drawn at one.
    QImage image = VellMenuIcon::image(state, 54).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A ratio of 1 makes the label show the scaled image pixel for pixel, with no further
    // shrinking.
    image.setDevicePixelRatio(1);
    icon->setPixmap(QPixmap::fromImage(image));
    icon->setFixedSize(side, side);
    inTile->addWidget(icon);

    stack->addWidget(tile, 0, Qt::AlignHCenter);
    stack->addWidget(cvPlainLabel(label, cvFont(11, QFont::DemiBold), CRVNKitHost::theme().text), 0, Qt::AlignHCenter);
    return column;
}

// One line of the drawn menu; a divider has no title.
struct MenuLine {
    QString title;
    // The empty default lets a line be built from a title alone, and {} on its own gives a
    // divider.
    QString shortcut = {};
};

QList<MenuLine> menuLines(const MenuBarSummary& summary)
{
    // The list opens with the app name, the status line and today's line, followed by a divider.
    QList<MenuLine> lines{{VellInfo::appName}, {summary.statusLine()}, {summary.todayLine()}, {}};
    if (summary.newAppAlerts.isEmpty()) {
        lines.append({QStringLiteral("No new-app alerts waiting")});
    } else {
        lines.append({QStringLiteral("New apps connecting:")});
        // Each waiting alert becomes one line showing its app and its remote end.
        for (const VellAlert& alert : summary.newAppAlerts)
            lines.append({QString::fromUtf8("\u26a0\ufe0f ") + alert.appName + QString::fromUtf8(" \u2014 ") +
                          alert.remote});
    }
    // The shortcuts as this platform writes them.
    lines << MenuLine{} << MenuLine{MenuBarMenu::openTitle, CVKeys::command(QStringLiteral("O"))}
          << MenuLine{MenuBarMenu::pauseTitle} << MenuLine{}
          << MenuLine{MenuBarMenu::quitTitle, CVKeys::command(QStringLiteral("Q"))};
    return lines;
}

} // namespace

// The title wraps, and the trailing stretch keeps the panel at its natural height at the top of
// the widget.
QWidget* helpPanel(const CRVNHelpTopic& topic)
{
    auto* outer = new QWidget;
    auto* frame = new QVBoxLayout(outer);
    const int margin = cvPx(16);
    frame->setContentsMargins(margin, margin, margin, margin);

    auto* panel = new CVPanel(18, 18);
    panel->content()->setSpacing(cvPx(8));
    QLabel* title = cvPlainLabel(topic.title, cvFont(22, QFont::ExtraBold), CRVNKitHost::theme().text);
    title->setWordWrap(true);
    panel->content()->addWidget(title);
    for (QWidget* block : CRVNHelpViewer::blocks(topic.body))
        panel->content()->addWidget(block);
    frame->addWidget(panel);
    frame->addStretch(1);
    return outer;
}

QWidget* menuBarDrawing(const MenuBarSummary& summary)
{
    const QColor text = CRVNKitHost::theme().text;
    auto* drawing = new QWidget;
    auto* stack = new QVBoxLayout(drawing);
    const int margin = cvPx(18);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(cvPx(14));

    auto* icons = new QHBoxLayout;
    icons->setSpacing(cvPx(26));
    icons->addWidget(iconColumn(VellMenuIcon::State::watching, QStringLiteral("Watching")), 0, Qt::AlignVCenter);
    icons->addWidget(iconColumn(VellMenuIcon::State::alerts, QStringLiteral("Alerts waiting")), 0, Qt::AlignVCenter);
    icons->addWidget(iconColumn(VellMenuIcon::State::paused, QStringLiteral("Paused")), 0, Qt::AlignVCenter);
    icons->addStretch(1);
    stack->addLayout(icons);

    // The menu sits on translucent black, and its labels use the theme's text colour.
    auto* menu = new Plate(CVPaint::alpha(Qt::black, 0.55), 10);
    auto* lines = new QVBoxLayout(menu);
    const int pad = cvPx(12);
    lines->setContentsMargins(pad, pad, pad, pad);
    lines->setSpacing(cvPx(5));
    const QList<MenuLine> entries = menuLines(summary);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const MenuLine& entry = entries[i];
        // An empty title draws a divider and nothing else.
        if (entry.title.isEmpty()) {
            lines->addWidget(new CVDivider);
            continue;
        }
        const QFont font = i == 0 ? cvFont(13, QFont::Bold) : cvFont(12.5);
        if (entry.shortcut.isEmpty()) {
            lines->addWidget(cvPlainLabel(entry.title, font, text));
            continue;
        }
        // The shortcut at the trailing edge, as a menu lines its shortcuts up.
        auto* row = new QHBoxLayout;
        row->setSpacing(cvPx(40));
        row->addWidget(cvPlainLabel(entry.title, font, text));
        row->addStretch(1);
        row->addWidget(cvPlainLabel(entry.shortcut, font, CVPaint::alpha(text, 0.7)));
        lines->addLayout(row);
    }
    // Left alignment keeps the menu at its natural width instead of stretching it across the
    // drawing.
    stack->addWidget(menu, 0, Qt::AlignLeft);
    stack->addStretch(1);
    return drawing;
}

} // namespace VellSnapshot
