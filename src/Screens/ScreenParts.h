#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Small pieces the screens share.
namespace ScreenParts {

// Plain text that wraps onto as many lines as it needs, in one font and colour.
QLabel* wrappingText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// Sets the colour a label draws its text in.
void setTextColor(QLabel* label, const QColor& color);
// The kit's divider, faded to 30 %: the rule between a pane's sections.
QWidget* faintDivider(QWidget* parent = nullptr);

} // namespace ScreenParts
