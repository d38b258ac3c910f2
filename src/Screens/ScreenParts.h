#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;

// Small pieces the screens share.
namespace ScreenParts {

// Plain text that wraps onto as many lines as it needs, in one font and colour.
QLabel* wrappingText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// Sets the colour a label draws its text in.
void setTextColor(QLabel* label, const QColor& color);

} // namespace ScreenParts

// A one-point horizontal rule between sections of a panel.
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};
