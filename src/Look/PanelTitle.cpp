/*
 * Draws a panel's heading row from a symbol name, a title and an optional trailing text. sizeHint
 * adds the zoomed symbol box, a gap, the upper-cased title and, when present, a gap and the
 * trailing text; the height is the tallest of the three. paintEvent draws the symbol over a
 * blurred copy of itself, places the trailing text at the right edge, and fits the title into
 * whatever width is left. The zoom factor is read once, when the widget is built.
 */
#include "Look/PanelTitle.h"

#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Symbols.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {
// The symbol's nominal size; Symbols::boxFor turns it into the box that sizeHint and paintEvent
// both reserve at the left.
constexpr double symbolSize = 13;
constexpr double spacing = 8;
} // namespace

PanelTitle::PanelTitle(const QString& title, const QString& symbol, const QString& trailing, QWidget* parent)
    : QWidget(parent), title_(title), symbol_(symbol), trailing_(trailing),
      titleFont_(cvFont(11.5, QFont::ExtraBold, 1.2)), trailingFont_(cvFont(11, QFont::DemiBold)), z_(CVZoom::scale())
{
    // A fixed vertical policy keeps the row at its sizeHint height while the width follows the
    // panel.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelTitle::setTrailing(const QString& trailing)
{
    if (trailing == trailing_)
        return;
    trailing_ = trailing;
    // The width in sizeHint depends on the trailing text, so the layout has to ask again.
    updateGeometry();
    update();
}

QSize PanelTitle::sizeHint() const
{
    const double box = Symbols::boxFor(symbolSize) * z_;
    // The title is measured in capitals because that is how paintEvent draws it.
    double w = box + spacing * z_ + QFontMetricsF(titleFont_).horizontalAdvance(title_.toUpper());
    if (!trailing_.isEmpty())
        w += spacing * z_ + QFontMetricsF(trailingFont_).horizontalAdvance(trailing_);
    const double h = std::max({box, QFontMetricsF(titleFont_).height(), QFontMetricsF(trailingFont_).height()});
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize PanelTitle::minimumSizeHint() const
{
    // With no minimum width the row can be squeezed, and paintEvent then elides the title into the
    // smaller room.
    return QSize(0, sizeHint().height());
}

void PanelTitle::paintEvent(QPaintEvent*)
{
    const VellColors pal;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double box = Symbols::boxFor(symbolSize) * z_;
    const double dpr = devicePixelRatioF();
    // The icon is rendered at device pixels: a 16-point box at ratio 2 gives 32 pixels.
    QImage icon = Symbols::image(symbol_, int(std::lround(box * dpr)), pal.incoming());
    if (!icon.isNull()) {
        icon.setDevicePixelRatio(dpr);
        // The top edge is snapped to the device pixel grid: centre 10.3, box 16, ratio 2 gives
        // 4.6, which rounds to 5, so the icon sits at 2.5.
        const QPointF at(0, std::round((r.center().y() - box / 2) * dpr) / dpr);
        QImage glow = Symbols::image(symbol_, icon.width(), CVPaint::alpha(pal.incoming(), 0.8));
        glow.setDevicePixelRatio(dpr);
        // The tinted glow is blurred and drawn first, so the sharp icon covers it.
        CVPaint::drawBlurredImage(p, glow, at, 4 * z_);
        p.drawImage(at, icon);
    }

    double x = box + spacing * z_;
    double trailingWidth = 0;
    if (!trailing_.isEmpty()) {
        trailingWidth = QFontMetricsF(trailingFont_).horizontalAdvance(trailing_);
        p.setFont(trailingFont_);
        p.setPen(pal.dim());
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, trailing_);
    }
    // The title's room is what remains after the symbol, the trailing text and one more gap: width
    // 300, x 24, trailing 60 and spacing 8 leave 208.
    const double room = r.width() - x - (trailingWidth > 0 ? trailingWidth + spacing * z_ : 0);
    p.setFont(titleFont_);
    p.setPen(pal.dim());
    const QString title = QFontMetricsF(titleFont_).elidedText(title_.toUpper(), Qt::ElideRight, room);
    p.drawText(QRectF(x, r.top(), room, r.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}
