#pragma once

#include "App/Screen.h"
#include "Kit/Refresh.h"

#include <QWidget>

class AppModel;
class CVChromeButton;
class CVElidedText;
class NetMonitor;
class QLabel;

// The bar above the current screen: the screen's symbol and title, the last
// look's problem and time, and a Help button that opens the screen's help page.
class ScreenHeader : public QWidget {
    Q_OBJECT
public:
    ScreenHeader(AppModel& model, NetMonitor& monitor, QWidget* parent = nullptr);

    // The help page written for each screen.
    static QString helpTopic(Screen screen);

    QString title() const;
    QString symbol() const;
    // Empty while hidden.
    QString problemText() const;
    QString updateText() const;
    CVChromeButton* helpButton() const { return help_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    AppModel& model_;
    NetMonitor& monitor_;
    class GlowSymbol* symbol_;
    QLabel* title_;
    QWidget* problem_;
    CVElidedText* problemText_;
    QLabel* update_;
    CVChromeButton* help_;
    RefreshScheduler refresh_;
};
