#pragma once

#include "Kit/Refresh.h"

#include <QScrollArea>
#include <QPointer>
#include <QSizeF>

#include <functional>

class QMenu;

// The container around the main window's content that zooms it. The content
// is laid out at the logical size L (the available size divided by the zoom,
// but at least `minSize`), built at the zoom scale so it measures L×z pixels,
// and scrolls when that overflows the window. A change of the stored zoom
// rebuilds the content at the new scale (on the next event-loop turn); a zoom
// change or a resize scrolls back to the top-leading corner.
class CVZoomHost : public QScrollArea {
    Q_OBJECT
public:
    explicit CVZoomHost(std::function<QWidget*()> make, QSizeF minSize = QSizeF(960, 640),
                        QWidget* parent = nullptr);

    double factor() const { return factor_; }
    QWidget* content() const { return content_; }
    // The current geometry: logical and scaled size, scrolling axes.
    QSizeF logicalSize() const { return logical_; }
    // Scrolls to the top-leading corner now, on the next turn of the event
    // loop, and again 0.15, 0.4, 0.9 and 1.6 seconds later.
    void scrollHome();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void relayout();
    void zoomStored();

    std::function<QWidget*()> make_;
    QSizeF minSize_;
    double factor_ = 1;
    QSizeF logical_;
    QWidget* frame_;
    QPointer<QWidget> content_;
    RefreshScheduler refresh_;
};

// The zoom items of the View menu: "Zoom In", "Zoom Out", "Actual Size
// (100%)", the "Zoom Level" submenu and a divider.
namespace CVZoomCommands {
void addTo(QMenu* menu);
}
