#pragma once

#include <QFont>
#include <QWidget>

// The heading row at the top of a panel: a glowing symbol in the theme's
// incoming colour, the title in capitals, and an optional trailing text at the
// far edge. Colours come from the current theme when it draws.
class PanelTitle : public QWidget {
    Q_OBJECT
public:
    PanelTitle(const QString& title, const QString& symbol, const QString& trailing = {}, QWidget* parent = nullptr);
    void setTrailing(const QString& trailing);
    QString title() const { return title_; }
    QString trailing() const { return trailing_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QString symbol_;
    QString trailing_;
    QFont titleFont_;
    QFont trailingFont_;
    double z_;
};
