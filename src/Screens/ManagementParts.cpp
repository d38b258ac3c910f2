/*
 * Builds the common pieces of the management screens: a padded column that scrolls inside the
 * screen, word-wrapped labels, and a way to recolour a label's text. `screen` must not already
 * have a layout, because Qt gives a widget only one.
 */
#include "Screens/ManagementParts.h"

#include "Kit/Controls.h"
#include "Kit/Zoom.h"
#include "Look/ScrollIf.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ManagementParts {

QVBoxLayout* scrollingColumn(QWidget* screen)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    const int pad = cvPx(20);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(cvPx(14));
    auto* outer = new QVBoxLayout(screen);
    // There is no outer margin, so the scroll area reaches the screen's edges; the padding belongs
    // to the scrolled content.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ScrollIf(content));
    return column;
}

QLabel* wrappingText(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = cvPlainLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette pal = label->palette();
    // Both roles get the colour, so it holds whichever of the two the label draws its text with.
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    label->setPalette(pal);
}

} // namespace ManagementParts
