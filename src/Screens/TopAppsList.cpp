/*
 * Paints a ranked list of apps: each entry shows the name on the left, the byte total on the right
 * and, below them, a bar sized against the largest total. apps_ and given_ separate a list never
 * given, which stays blank, from one given as empty, which shows the no-apps text. The height
 * comes from the entry count through sizeHint, so geometry updates only when the count changes.
 */
#include "Screens/TopAppsList.h"

#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"
#include "Screens/HistoryPlan.h"
#include "Store/ByteSums.h"
#include "Store/Fmt.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Lengths in points, multiplied by the zoom z_ when drawn; minHeight goes through cvPx.
constexpr double minHeight = 200;
constexpr double entrySpacing = 7;
constexpr double barGap = 4;
constexpr double barHeight = 6;

} // namespace

TopAppsList::TopAppsList(QWidget* parent)
    : QWidget(parent), nameFont_(cvFont(11.5, QFont::DemiBold)), bytesFont_(cvMono(10.5)), emptyFont_(cvFont(12)),
      z_(CVZoom::scale())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The largest total, but at least 1, so barLength never divides by zero; an empty or all-zero list
// gives 1.
double TopAppsList::scale(const QList<BusyApp>& apps)
{
    double most = 0;
    for (const BusyApp& a : apps)
        most = std::max(most, double(a.total()));
    return most < 1 ? 1 : most;
}

// Proportional length with a 3-point minimum, so a zero total still shows a stub; for example, 500
// bytes against a scale of 2000 in 400 of room gives 100.
double TopAppsList::barLength(ByteSums::Sum total, double scale, double room, double zoom)
{
    return std::max(3 * zoom, double(total) / scale * room);
}

// Returns to the never-given state; the height changes only if entries were shown.
void TopAppsList::forget()
{
    if (!given_)
        return;
    const bool resized = !apps_.isEmpty();
    apps_.clear();
    given_ = false;
    if (resized)
        updateGeometry();
    update();
}

void TopAppsList::setApps(const QList<BusyApp>& apps)
{
    // The first answer counts even when it is empty, like the list it had:
    // only then does the empty text show.
    if (given_ && apps == apps_)
        return;
    // The height depends only on the entry count, so equal-sized lists skip the layout update.
    const bool resized = apps.size() != apps_.size();
    apps_ = apps;
    given_ = true;
    if (resized)
        updateGeometry();
    update();
}

double TopAppsList::entryHeight() const
{
    const double line = std::max(QFontMetricsF(nameFont_).height(), QFontMetricsF(bytesFont_).height());
    // The taller of the two font lines, plus the gap and the bar beneath.
    return line + (barGap + barHeight) * z_;
}

QSize TopAppsList::sizeHint() const
{
    // For 3 entries this gives 3 entry heights plus 2 spacings of 7 points; an empty list needs
    // one text line. Either way the height is at least minHeight.
    const double content = apps_.isEmpty()
                               ? QFontMetricsF(emptyFont_).height()
                               : apps_.size() * entryHeight() + double(apps_.size() - 1) * entrySpacing * z_;
    return QSize(cvPx(200), std::max(cvPx(minHeight), int(std::ceil(content))));
}

QSize TopAppsList::minimumSizeHint() const
{
    // The minimum height equals the hint, so the layout cannot squeeze the entries.
    return QSize(cvPx(100), sizeHint().height());
}

void TopAppsList::paintEvent(QPaintEvent*)
{
    const VellColors pal;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (apps_.isEmpty()) {
        // Never given: nothing is drawn, not even the no-apps text.
        if (!given_)
            return;
        p.setFont(emptyFont_);
        p.setPen(pal.dim());
        p.drawText(QRectF(0, 0, width(), QFontMetricsF(emptyFont_).height()), Qt::AlignLeft | Qt::AlignVCenter,
                   HistoryPlan::noApps);
        return;
    }
    const QFontMetricsF nameM(nameFont_), bytesM(bytesFont_);
    const double line = std::max(nameM.height(), bytesM.height());
    const double most = scale(apps_);
    const double room = width();
    double y = 0;
    for (const BusyApp& app : apps_) {
        const ByteSums::Sum total = app.total();
        const QString bytes = Fmt::bytes(ByteSums::saturated(total));
        const double bytesWidth = bytesM.horizontalAdvance(bytes);
        p.setFont(bytesFont_);
        p.setPen(pal.dim());
        p.drawText(QRectF(0, y, room, line), Qt::AlignRight | Qt::AlignVCenter, bytes);
        // Leaves room for the byte text plus an 8-point gap; it is clamped at 0 for very narrow
        // widgets.
        const double nameRoom = std::max(0.0, room - bytesWidth - 8 * z_);
        p.setFont(nameFont_);
        p.setPen(pal.text());
        p.drawText(QRectF(0, y, nameRoom, line), Qt::AlignLeft | Qt::AlignVCenter,
                   nameM.elidedText(app.name, Qt::ElideRight, nameRoom));

        // The bar sits under the text line, barGap below it, across the full width at the largest
        // total.
        const QRectF bar(0, y + line + barGap * z_, barLength(total, most, room, z_), barHeight * z_);
        const QPainterPath shape = CVPaint::capsule(bar);
        // The glow is drawn before the gradient fill so the fill paints over it.
        CVPaint::drawShadow(p, shape, CVPaint::alpha(pal.incoming(), 0.6), 3 * z_);
        QLinearGradient fill(bar.topLeft(), bar.topRight());
        fill.setColorAt(0, pal.accent());
        fill.setColorAt(1, pal.incoming());
        p.fillPath(shape, fill);
        // Advances by one entry plus the spacing, matching what sizeHint counted.
        y += entryHeight() + entrySpacing * z_;
    }
}
