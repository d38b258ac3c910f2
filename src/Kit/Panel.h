#pragma once

#include <QWidget>

class QVBoxLayout;

// A rounded container filled with the theme's panel gradient, with a lit top
// edge and a shaded bottom edge. It has no shadow and no size of its own: it
// takes the size of its padded content and the frame its parent gives it.
class CVPanel : public QWidget {
    Q_OBJECT
public:
    // `radius` and `padding` in points.
    explicit CVPanel(double radius = 20, double padding = 12, QWidget* parent = nullptr);
    // Where the content goes (no spacing until the caller sets one).
    QVBoxLayout* content() const { return content_; }
    double radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* content_;
    double radius_;
    double z_;
};
