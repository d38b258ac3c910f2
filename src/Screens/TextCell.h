#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

// One line of plain text for table rows: painted, shortened with an ellipsis
// where it does not fit, and cheap to update. Setting the text or colour it
// already shows does nothing, so a refresh that changes nothing repaints
// nothing. Its height is the font's line; its width is fixed by the caller
// or, by default, whatever room the row leaves it.
class TextCell : public QWidget {
    Q_OBJECT
public:
    TextCell(const QFont& font, const QColor& color, Qt::Alignment align = Qt::AlignLeft,
             Qt::TextElideMode elide = Qt::ElideRight, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setColor(const QColor& color);
    QString text() const { return text_; }
    QColor color() const { return color_; }
    // What is drawn at the current width.
    QString shownText() const;
    // A cell of fixed width, `points` at the building scale.
    void setFixedCellWidth(double points);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QString elided_;       // the text as last drawn, shortened to
    int elidedWidth_ = -1; // this width
    QFont font_;
    QColor color_;
    Qt::Alignment align_;
    Qt::TextElideMode elide_;
    int lineHeight_;
    bool fixedWidth_ = false;
};
