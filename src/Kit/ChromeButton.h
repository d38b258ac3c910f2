#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QMarginsF>

// The capsule button used for nearly every button: a lit top edge, a shaded
// bottom edge and a soft shadow below. Prominent buttons are filled with the
// theme's accent, others with a grey. Compact ones are smaller.
class CVChromeButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CVChromeButton(const QString& text, bool prominent = false, bool compact = false,
                            QWidget* parent = nullptr);

    bool isProminent() const { return prominent_; }
    bool isCompact() const { return compact_; }
    // A symbol shown before the title (none by default).
    void setSymbol(const QString& name);
    // Label size in points, and the padding around the label (left and right,
    // top and bottom), at 100 %.
    double labelSize() const { return compact_ ? 11 : 12.5; }
    QSizeF labelPadding() const { return compact_ ? QSizeF(12, 5) : QSizeF(16, 8); }
    // The capsule inside the widget; the rest leaves room for the shadow.
    QRectF capsuleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QMarginsF shadowRoom() const;
    void paintButton(QPainter& p) const;

    bool prominent_;
    bool compact_;
    QString symbol_;
    QFont font_;
    double z_;
};
