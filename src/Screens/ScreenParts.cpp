#include "Screens/ScreenParts.h"

#include <QLabel>
#include <QPainter>

namespace {

// A label's own minimum for wrapped text is its height at a narrow width,
// many lines tall; a layout that adds up minimums would then hand the extra
// height to its stretching neighbours. Its height for the width it gets is
// what counts.
class WrappingLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return QSize(0, fontMetrics().height()); }
};

} // namespace

namespace ScreenParts {

QLabel* wrappingText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new WrappingLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(font);
    setTextColor(label, color);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

} // namespace ScreenParts

Divider::Divider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

QSize Divider::sizeHint() const
{
    return QSize(1, 1);
}

void Divider::paintEvent(QPaintEvent*)
{
    // The platform's separator (a light grey line) at 30 % opacity.
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.3 * 0.35));
}
