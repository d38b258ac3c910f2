#pragma once

#include "Kit/Refresh.h"

#include <QMainWindow>

class CRVNThemeRoot;
class MainWindow;

// The main window: titled with the application's name and identified as
// "main" (the tray and the window watcher find it by that name). Its content
// is the theme root around the zoom host around MainWindow, laid out at no
// less than 1240 × 800 points inside a window of at least 960 × 640.
class PortmoorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PortmoorWindow(QWidget* parent = nullptr);

    static inline const QSize defaultSize{1400, 900};
    static inline const QSize minimumContent{960, 640};
    static inline const QSizeF zoomMinimum{1240, 800};

    CRVNThemeRoot* root() const { return root_; }
    // The content as built now (a theme or zoom change builds a new one).
    MainWindow* content() const;

private:
    void applyPalette();

    CRVNThemeRoot* root_;
    RefreshScheduler refresh_;
};
