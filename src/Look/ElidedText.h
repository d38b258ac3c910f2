#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

// Plain text that wraps onto at most `maxLines` lines; text that needs more
// ends the last line with an ellipsis. The text is never read as markup.
// Its height follows its width (height-for-width), so layouts give it the
// lines it needs.
class ElidedText : public QWidget {
    Q_OBJECT
public:
    ElidedText(const QFont& font, int maxLines, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    int maxLines() const { return maxLines_; }

    // The lines drawn at `width` pixels.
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
    QColor color_ = Qt::white;
    int maxLines_;
};
