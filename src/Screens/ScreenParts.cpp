#include "Screens/ScreenParts.h"

#include "Kit/Controls.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>

namespace {

// A label's own minimum for wrapped text is its height at a narrow width,
// many lines tall; a layout that adds up minimums would then hand the extra
// height to its stretching neighbours. Its height for the width it gets is
// what counts.
class WrappingLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return QSize(2 * margin(), fontMetrics().height() + 2 * margin()); }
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

QWidget* faintDivider(QWidget* parent)
{
    auto* divider = new CVDivider(parent);
    auto* fade = new QGraphicsOpacityEffect(divider);
    fade->setOpacity(0.3);
    divider->setGraphicsEffect(fade);
    return divider;
}

} // namespace ScreenParts
