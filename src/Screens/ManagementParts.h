#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

// The layout the Security Check, firewall and settings screens share: a
// vertical ScrollIf holding one leading-aligned column, 20 points of padding
// and 14 between its blocks.
namespace ManagementParts {

// Fills `screen` with the scrolling column and returns the column's layout.
QVBoxLayout* scrollingColumn(QWidget* screen);
// Plain text that wraps onto as many lines as it needs.
QLabel* wrappingText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// The colour a label draws its text in.
void setTextColor(QLabel* label, const QColor& color);

} // namespace ManagementParts
