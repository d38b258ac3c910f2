#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

// A circular score gauge: a dark disk with a rim, a track, and an arc from 12
// o'clock clockwise for `value` (a fraction 0...1) in green, orange or red,
// with a label and a sublabel in its middle. Exactly size × size points.
class RingGauge : public QWidget {
    Q_OBJECT
public:
    RingGauge(double value, const QString& label, const QString& sublabel, double size = 120,
              QWidget* parent = nullptr);

    void setValue(double value);
    void setLabel(const QString& label);
    void setSublabel(const QString& sublabel);
    double value() const { return value_; }
    QString label() const { return label_; }
    QString sublabel() const { return sublabel_; }

    // At least 0.85 green, at least 0.6 orange, else red; a value that is
    // not a number counts as 0.
    static QColor colorFor(double value);
    // The share of the circle the arc covers: the value limited to
    // 0.001...1, so an empty score still shows a small cap.
    static double arcFraction(double value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value_;
    QString label_;
    QString sublabel_;
    double size_;
    double z_;
};
