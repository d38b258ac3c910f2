#pragma once

#include "Kit/Refresh.h"

#include <QPointer>
#include <QScrollArea>
#include <QSizeF>
#include <QVariant>

#include <functional>

class QMenu;

// Content of a zoom host that keeps what the user typed, chose and scrolled
// across the rebuild a zoom change makes: the host asks the old content for
// its state and hands it to the new one, with the new zoom over the old
// (scroll positions grow with the content).
class CVKeepsViewState {
public:
    virtual QVariant viewState() const = 0;
    virtual void restoreViewState(const QVariant& state, double scale) = 0;

    // Where the host looks for the focused widget again after the rebuild:
    // from `root` by its path of child widgets, in a new root of the same
    // `key`. Content that keeps parts built when first shown names the part
    // in view, since the parts' order follows the user's visits, which new
    // content does not repeat. A focus outside the root, or no root, is
    // found from the content itself.
    struct FocusScope {
        QWidget* root = nullptr;
        QVariant key;
    };
    virtual FocusScope focusScope() const { return {}; }

protected:
    ~CVKeepsViewState() = default;
};

// The container around the main window's content that zooms it. The content
// is laid out at the logical size L (the available size divided by the zoom,
// but at least `minSize`), built at the zoom scale so it measures L×z pixels,
// and scrolls when that overflows the window. A change of the stored zoom
// rebuilds the content at the new scale (on the next event-loop turn); a zoom
// change or a resize scrolls back to the top-leading corner. Content that
// implements CVKeepsViewState keeps its view state across that rebuild.
class CVZoomHost : public QScrollArea {
    Q_OBJECT
public:
    explicit CVZoomHost(std::function<QWidget*()> make, QSizeF minSize = QSizeF(960, 640), QWidget* parent = nullptr);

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
    void build(double oldFactor);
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
