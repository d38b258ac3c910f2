#pragma once

#include <QIcon>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

// The product's badge outline: a point at the top centre, shoulders at 18 %
// of the height and convex sides meeting in a point at the bottom centre,
// drawn inside a rectangle shrunk by `inset` on every side.
struct VellShape {
    double inset = 0;

    QPainterPath path(const QRectF& rect) const;
    // A copy inset by `amount` more.
    VellShape insetBy(double amount) const { return VellShape{inset + amount}; }
};

// The product badge: a metallic rim, a face in the theme's accent and a
// glowing pulse trace, all scaled to `size` points (at the building zoom),
// with a drop shadow that does not scale.
class VellEmblem : public QWidget {
    Q_OBJECT
public:
    explicit VellEmblem(double size, QWidget* parent = nullptr);
    double size() const { return size_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the emblem with its square's top-left corner at `origin`; `s` in
    // pixels, `z` the zoom of the shadow.
    static void paint(QPainter& p, QPointF origin, double s, double z);
    // The emblem as the application's icon, drawn in the current theme at
    // the sizes desktops ask for, from 16 to 256 pixels square.
    static QIcon icon();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
    double z_;
};
