/*
 * Draws one compact badge for the rule that decided a connection: a dim dash in the dash font when
 * there is no rule, else the action's symbol in a square box with the label beside it, both in the
 * action's colour. setRule stores the rule, rebuilds the tooltip and asks for new geometry only
 * when the label text changes, since sizeHint measures that label. paintEvent draws into whatever
 * width the layout gives and elides the label if it runs short.
 */
#include "Screens/RuleBadge.h"

#include "Base/VellInfo.h"
#include "Kit/Fonts.h"
#include "Kit/Symbols.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
// Symbol size in points before zoom; the symbol font and the symbol box are both derived from it.
constexpr double symbolSize = 10;
// Gap between the symbol box and the label, multiplied by the zoom factor wherever it is used.
constexpr double spacing = 4;
} // namespace

// The zoom is read once into z_, so the box and the gap keep this scale for the badge's whole
// life.
RuleBadge::RuleBadge(const std::optional<Rule>& rule, QWidget* parent)
    : QWidget(parent), symbolFont_(cvFont(symbolSize, QFont::Bold)), labelFont_(cvFont(10.5, QFont::Bold)),
      dashFont_(cvFont(11)), z_(CVZoom::scale())
{
    // With minimumSizeHint equal to sizeHint, the fixed policy keeps the badge at its measured
    // size.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // rule_ starts empty, so a null rule returns early in setRule and the tooltip stays unset.
    setRule(rule);
}

void RuleBadge::setRule(const std::optional<Rule>& rule)
{
    if (rule == rule_)
        return;
    // Compared before rule_ is replaced: an allow rule swapped for another allow rule keeps the
    // label "Allow", so only a repaint follows.
    const bool resized = label(rule) != label(rule_);
    rule_ = rule;
    const QString tip = tooltip(rule_);
    // An empty tooltip stays empty, because wrapping it in plainToolTip would give a non-empty
    // markup string.
    setToolTip(tip.isEmpty() ? QString() : plainToolTip(tip));
    if (resized)
        updateGeometry();
    update();
}

bool RuleBadge::isPending(const Rule& rule)
{
    return rule.action == RuleAction::block && !rule.isEnforced();
}

QString RuleBadge::label(const std::optional<Rule>& rule)
{
    if (!rule)
        return QStringLiteral("—");
    return isPending(*rule) ? tr("Block (pending)") : RuleActions::title(rule->action);
}

QString RuleBadge::tooltip(const std::optional<Rule>& rule)
{
    if (!rule)
        return {};
    return isPending(*rule) ? VellInfo::blockingPending : rule->summary();
}

QSize RuleBadge::sizeHint() const
{
    if (!rule_) {
        const QFontMetricsF m(dashFont_);
        // The dash alone: its advance and the font height, each rounded up.
        return QSize(int(std::ceil(m.horizontalAdvance(label(rule_)))), int(std::ceil(m.height())));
    }
    const QFontMetricsF m(labelFont_);
    // With a rule, the width is box plus gap plus label advance and the height is the taller of
    // box and text; a box of 12 and a label of 40.3 at zoom 1 give ceil(12 + 4 + 40.3) = 57.
    const double box = Symbols::boxFor(symbolSize) * z_;
    const double w = box + spacing * z_ + m.horizontalAdvance(label(rule_));
    return QSize(int(std::ceil(w)), int(std::ceil(std::max(box, m.height()))));
}

void RuleBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (!rule_) {
        p.setFont(dashFont_);
        p.setPen(VellColors().dim());
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, label(rule_));
        return;
    }
    const QColor color = VellColors::action(rule_->action);
    const double box = Symbols::boxFor(symbolSize) * z_;
    // The symbol box starts at x = 0 and is centred vertically on the widget.
    Symbols::paint(p, QRectF(0, r.center().y() - box / 2, box, box), RuleActions::symbol(rule_->action), color);
    const double x = box + spacing * z_;
    p.setFont(labelFont_);
    p.setPen(color);
    // Elided to the room right of the gap, in case the layout gives less than sizeHint.
    const QString text = QFontMetricsF(labelFont_).elidedText(label(rule_), Qt::ElideRight, r.width() - x);
    p.drawText(QRectF(x, r.top(), r.width() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// The pre-wrap paragraph keeps the text's spaces and line breaks as they are.
QString plainToolTip(const QString& text)
{
    // Qt guesses whether a tooltip is markup; a host or note such as "<b>"
    // must not be taken for it.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
