#pragma once

#include "Kit/Panel.h"
#include "Kit/Refresh.h"
#include "Security/SecurityItem.h"

#include <QList>
#include <QWidget>

class AppModel;
class CVAnodizedPill;
class CVChromeButton;
class QLabel;
class QVBoxLayout;
class RingGauge;

// The round badge of a Security Check item: the status colour's symbol in a
// tinted circle with a ring. Its glow is painted by the card around it.
class SecurityBadge : public QWidget {
    Q_OBJECT
public:
    explicit SecurityBadge(QWidget* parent = nullptr);
    CheckStatus status() const { return status_; }
    void setStatus(CheckStatus status);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CheckStatus status_ = CheckStatus::unknown;
    double z_;
};

// One item of the check: badge, title, state pill, the item's settings
// button, what it is and what to do.
class SecurityCard : public CVPanel {
    Q_OBJECT
public:
    SecurityCard(AppModel& model, const SecurityItem& item, QWidget* parent = nullptr);

    const SecurityItem& item() const { return item_; }
    void setItem(const SecurityItem& item);

    SecurityBadge* badge() const { return badge_; }
    QLabel* title() const { return title_; }
    CVAnodizedPill* pill() const { return pill_; }
    CVChromeButton* button() const { return button_; }
    QLabel* explanation() const { return explanation_; }
    QLabel* advice() const { return advice_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppModel& model_;
    SecurityItem item_;
    SecurityBadge* badge_;
    QLabel* title_;
    CVAnodizedPill* pill_;
    CVChromeButton* button_;
    QLabel* explanation_;
    QLabel* advice_;
};

// The Mac Security Check screen: the score as a ring with a headline, Check
// Again and the report export, one card per item of the last check, and the
// footer. It reads everything from the model on each refresh and keeps no
// state of its own; each button is one model call.
class SecurityView : public QWidget {
    Q_OBJECT
public:
    // On the shared model.
    SecurityView();
    explicit SecurityView(AppModel& model, QWidget* parent = nullptr);

    void refreshNow();

    RingGauge* ring() const { return ring_; }
    QLabel* headline() const { return headline_; }
    CVChromeButton* recheckButton() const { return recheck_; }
    CVChromeButton* reportButton() const { return report_; }
    QLabel* checkedLabel() const { return checked_; }
    const QList<SecurityCard*>& cards() const { return cards_; }
    QLabel* footer() const { return footer_; }

private:
    void refresh();

    AppModel& model_;
    RingGauge* ring_;
    QLabel* headline_;
    QLabel* explanation_;
    CVChromeButton* recheck_;
    CVChromeButton* report_;
    QLabel* checked_;
    QVBoxLayout* column_;
    QList<SecurityCard*> cards_;
    QLabel* footer_;
    RefreshScheduler refresh_;
};
