#pragma once

#include <QWidget>

// The rounded, translucent background of one table row around its content
// (12 points of room left and right, 8 above and below). The whole rectangle
// takes clicks: a click anywhere that no child button takes emits clicked().
class GlassRow : public QWidget {
    Q_OBJECT
public:
    explicit GlassRow(QWidget* content, bool selected = false, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* content_;
    bool selected_;
    bool pressed_ = false;
    double z_;
};
