#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>

// Plain text that wraps onto at most `maxLines` lines and is cut with "…" on
// the last one. Its height follows its width (height-for-width); the colour
// is asked for each time it paints.
class CVElidedText : public QWidget {
    Q_OBJECT
public:
    CVElidedText(const QString& text, const QFont& font, std::function<QColor()> color, int maxLines,
                 QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // The lines shown at `width`, the last one cut when the text needs more.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    std::function<QColor()> color_;
    int maxLines_;
};
