/*
 * Shows the model's message in one row: an info symbol, text cut to at most three lines, a
 * stretch, and a close button. The close button clears the message through the model. The banner
 * paints only its translucent background; the symbol, text and button draw themselves on top of
 * it.
 */
#include "Screens/MessageBanner.h"

#include "App/AppModel.h"
#include "Kit/Controls.h"
#include "Kit/ElidedText.h"
#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"

#include <QHBoxLayout>
#include <QPainter>

MessageBanner::MessageBanner(AppModel& model, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(cvPx(16), cvPx(9), cvPx(16), cvPx(9));
    row->setSpacing(cvPx(10));
    row->addWidget(new CVSymbolView(QStringLiteral("info.circle.fill"), 13, [] { return VellColors().incoming(); }));
    text_ = new CVElidedText(
        QString(), cvFont(12, QFont::DemiBold), [] { return VellColors().text(); }, 3);
    // Stretch 0 for the text and stretch 1 after it keep the close button at the right edge.
    row->addWidget(text_, 0);
    row->addStretch(1);
    close_ = new CVSymbolButton(QStringLiteral("xmark.circle.fill"), 13, [] { return VellColors().dim(); });
    close_->setToolTip(tr("Close this message"));
    // `model` is captured by reference, so it must outlive the banner.
    connect(close_, &QAbstractButton::clicked, this, [&model] { model.setMessage(std::nullopt); });
    row->addWidget(close_);
}

void MessageBanner::setText(const QString& text)
{
    text_->setText(text);
}

QString MessageBanner::text() const
{
    return text_->text();
}

void MessageBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // 35% black over what lies beneath gives the strip its darker band.
    p.fillRect(rect(), CVPaint::alpha(Qt::black, 0.35));
}
