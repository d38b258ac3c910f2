/*
 * Draws the bar above the current screen: a glowing symbol and a title for the model's screen, an
 * orange problem line and an "Updated" time from the monitor, and a Help button. The constructor
 * builds the row once. refresh() then only reads model_.screen(), monitor_.lastProblem() and
 * monitor_.lastUpdate() and sets texts and visibility, so it can run after any change. GlowSymbol
 * keeps a symbol name and paints a blurred copy of the symbol under the sharp one. The text
 * accessors report what is on screen and give an empty string for a hidden part.
 */
#include "Screens/ScreenHeader.h"

#include "App/AppModel.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/ElidedText.h"
#include "Kit/Fonts.h"
#include "Kit/Help.h"
#include "Kit/Paint.h"
#include "Kit/Symbols.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"
#include "Look/VellHelp.h"
#include "Monitor/NetMonitor.h"
#include "Store/Fmt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

// The screen's symbol with a glow in its own colour.
class GlowSymbol : public QWidget {
public:
    // box_ is the symbol's side in logical pixels at the current zoom.
    GlowSymbol(double size, QWidget* parent) : QWidget(parent), box_(Symbols::boxFor(size) * CVZoom::scale())
    {
        // Room for the glow (radius 6) on every side.
        room_ = 6 * CVZoom::scale();
        // For example, with box_ 20 and zoom 1, room_ is 6 and the widget is ceil(20 + 12) = 32
        // pixels square.
        const int side = int(std::ceil(box_ + 2 * room_));
        setFixedSize(side, side);
    }
    QString name() const { return name_; }
    // An unchanged name skips the repaint, so refresh() can set it on every signal.
    void setName(const QString& name)
    {
        if (name != name_) {
            name_ = name;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const VellColors pal;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double dpr = devicePixelRatioF();
        // Both images are rendered at device pixels so the symbol stays sharp on high-density
        // screens: box_ 20 at ratio 2 gives 40.
        const int pixels = int(std::lround(box_ * dpr));
        // Centring leaves room_ free on each side for the blur to spread into.
        const QPointF at((width() - box_) / 2, (height() - box_) / 2);
        QImage glow = Symbols::image(name_, pixels, CVPaint::alpha(pal.incoming(), 0.8));
        QImage icon = Symbols::image(name_, pixels, pal.incoming());
        // When Symbols::image gives a null icon, nothing is drawn, not even the glow.
        if (icon.isNull())
            return;
        // With the ratio set, each image draws at box_ logical pixels and not at its pixel size.
        glow.setDevicePixelRatio(dpr);
        icon.setDevicePixelRatio(dpr);
        // The blur radius is room_, the margin the constructor reserved. The glow is drawn first
        // so the sharp icon sits on top of it.
        CVPaint::drawBlurredImage(p, glow, at, room_);
        p.drawImage(at, icon);
    }

private:
    QString name_;
    double box_;
    double room_;
};

namespace {

} // namespace

ScreenHeader::ScreenHeader(AppModel& model, NetMonitor& monitor, QWidget* parent)
    : QWidget(parent), model_(model), monitor_(monitor), refresh_(this, [this] { refresh(); })
{
    const VellColors pal;
    auto* row = new QHBoxLayout(this);
    // The glow's room is taken out of the left padding.
    row->setContentsMargins(cvPx(20) - cvPx(6), cvPx(12), cvPx(20), cvPx(12));
    row->setSpacing(cvPx(12));
    // The symbol's widget holds 6 points of glow room, taken out of the gap.
    auto* name = new QHBoxLayout;
    name->setSpacing(cvPx(12) - cvPx(6));
    symbol_ = new GlowSymbol(18, this);
    name->addWidget(symbol_);
    title_ = cvPlainLabel(QString(), cvFont(22, QFont::ExtraBold), pal.text(), this);
    name->addWidget(title_);
    row->addLayout(name);
    row->addStretch(1);

    // The triangle and the text share one widget, so a single setVisible shows or hides both. It
    // stays hidden until refresh() finds a problem.
    problem_ = new QWidget(this);
    auto* problemRow = new QHBoxLayout(problem_);
    problemRow->setContentsMargins(0, 0, 0, 0);
    problemRow->setSpacing(cvPx(4));
    problemRow->addWidget(new CVSymbolView(
        QStringLiteral("exclamationmark.triangle.fill"), 11, [] { return VellColors::systemOrange(); }, problem_));
    problemText_ = new CVElidedText(
        QString(), cvFont(11), [] { return VellColors::systemOrange(); }, 1, problem_);
    problemRow->addWidget(problemText_, 1);
    row->addWidget(problem_, 0);
    problem_->hide();

    update_ = cvPlainLabel(QString(), cvFont(11), pal.dim(), this);
    row->addWidget(update_);
    update_->hide();

    help_ = new CVChromeButton(tr("Help"), false, true, this);
    help_->setSymbol(QStringLiteral("questionmark.circle"));
    help_->setToolTip(tr("Explain this screen"));
    // The screen at the moment of the press.
    connect(help_, &QAbstractButton::clicked, this, [this] { CRVNHelp::show(helpTopic(model_.screen())); });
    row->addWidget(help_);

    // These three signals rerun refresh() through refresh_. The direct call below fills the header
    // before any signal arrives.
    refresh_.observe(&model_, &AppModel::screenChanged);
    refresh_.observe(&monitor_, &NetMonitor::lastProblemChanged);
    refresh_.observe(&monitor_, &NetMonitor::lastUpdateChanged);
    refresh();
}

QString ScreenHeader::helpTopic(Screen screen)
{
    return VellHelp::screenTopic(Screens::id(screen));
}

QString ScreenHeader::title() const
{
    return title_->text();
}

QString ScreenHeader::symbol() const
{
    return symbol_->name();
}

// Reads the widget's visibility, not the monitor, so it reports what the user sees.
QString ScreenHeader::problemText() const
{
    return problem_->isHidden() ? QString() : problemText_->text();
}

QString ScreenHeader::updateText() const
{
    return update_->isHidden() ? QString() : update_->text();
}

void ScreenHeader::refresh()
{
    const Screen screen = model_.screen();
    symbol_->setName(Screens::symbol(screen));
    title_->setText(Screens::title(screen));
    const auto& problem = monitor_.lastProblem();
    // A cleared problem also empties the text, so no old message remains behind the hidden widget.
    problemText_->setText(problem.value_or(QString()));
    problem_->setVisible(problem.has_value());
    // Without a time the old text stays in the label, but the label is hidden and updateText()
    // returns an empty string.
    if (const auto time = monitor_.lastUpdate())
        update_->setText(tr("Updated %1").arg(Fmt::time(*time)));
    update_->setVisible(monitor_.lastUpdate().has_value());
}

void ScreenHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r = rect();
    // A vertical gradient between 7 % white and transparent, over the whole bar.
    p.fillRect(r, CVPaint::vertical(r, CVPaint::alpha(Qt::white, 0.07), Qt::transparent));
}
