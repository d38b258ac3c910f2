#pragma once

#include <QAbstractButton>
#include <QFont>

#include <functional>

// A capsule switch with a title. It is controlled: it shows the state its
// owner reports each time it draws, and a tap asks the owner to store the
// opposite; it never flips itself, so a refused change keeps showing the
// stored state. The title wraps onto more lines rather than being cut.
class ChromeToggle : public QAbstractButton {
    Q_OBJECT
public:
    ChromeToggle(const QString& title, std::function<bool()> isOn, std::function<void(bool)> setOn,
                 QWidget* parent = nullptr);

    bool isOn() const { return isOn_ && isOn_(); }
    // The switch, in widget coordinates (40 × 22 points).
    QRectF switchRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF titleRect(int width) const;

    std::function<bool()> isOn_;
    std::function<void(bool)> setOn_;
    QFont font_;
    double z_;
};
