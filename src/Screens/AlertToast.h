#pragma once

#include "Store/StoreRecords.h"

#include <QWidget>

class AppModel;
class CVChromeButton;
class CVPanel;
class CVSymbolButton;
class CVElidedText;

// The card that floats in the top-right corner of the screen area while the
// model holds a toast: the alert's title and destination, and the buttons to
// answer it there and then. It never closes by itself; closing it leaves the
// alert open. The widget is 420 points wide: the 388-point card with 16
// points of room around it, where its shadow falls.
class AlertToast : public QWidget {
    Q_OBJECT
public:
    AlertToast(const VellAlert& alert, AppModel& model, QWidget* parent = nullptr);

    const VellAlert& alert() const { return alert_; }
    // The second line: the detail, or "Reached " and the destination.
    static QString secondLine(const VellAlert& alert);
    static QString symbolFor(AlertKind kind);

    QList<CVChromeButton*> buttons() const { return buttons_; }
    CVSymbolButton* closeButton() const { return close_; }
    CVElidedText* titleText() const { return title_; }
    CVElidedText* detailText() const { return detail_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CVChromeButton* addButton(const QString& title, bool prominent, std::function<void()> action);

    VellAlert alert_;
    AppModel& model_;
    CVPanel* card_;
    CVElidedText* title_;
    CVElidedText* detail_;
    CVSymbolButton* close_;
    QList<CVChromeButton*> buttons_;
    class QHBoxLayout* buttonRow_;
};
