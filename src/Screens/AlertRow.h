#pragma once

#include "Look/GlassRow.h"
#include "Store/StoreRecords.h"

#include <QList>

class AppModel;
class AlertHeadline;
class CVAnodizedPill;
class CVChromeButton;
class PendingBlockLabel;
class QHBoxLayout;
class QLabel;
class QWidget;

// One stored alert in a glass row: the kind's glowing symbol, the title and
// time, and then either (compact, for the dashboard) the destination, or
// (full, for the Alerts screen) the detail and the answer line: the answers
// an open alert offers, or the pill of its status, and for block-pending
// alerts the notice that blocking is not enforced.
//
// The row reads nothing from the store. Its answers call the model with the
// alert it shows, whose id must be the stored row id; the caller hands it the
// alert again (setAlert) after the store changed.
class AlertRow : public GlassRow {
    Q_OBJECT
public:
    AlertRow(const VellAlert& alert, bool compact, AppModel& model, QWidget* parent = nullptr);

    const VellAlert& alert() const { return alert_; }
    bool isCompact() const { return compact_; }
    // Shows another state of the alert (or another alert) in place.
    void setAlert(const VellAlert& alert);

    // What the row shows, for tests and pictures.
    AlertHeadline* headline() const { return headline_; }
    // Null in the compact form.
    QLabel* detail() const { return detail_; }
    QList<CVChromeButton*> buttons() const { return buttons_; }
    CVAnodizedPill* pill() const { return pill_; }
    PendingBlockLabel* pendingNotice() const { return pending_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildAnswers();

    VellAlert alert_;
    bool compact_;
    AppModel& model_;
    class AlertSymbol* symbol_ = nullptr;
    AlertHeadline* headline_ = nullptr;
    QLabel* detail_ = nullptr;
    QWidget* answerLine_ = nullptr;
    QHBoxLayout* answerLayout_ = nullptr;
    QList<CVChromeButton*> buttons_;
    CVAnodizedPill* pill_ = nullptr;
    PendingBlockLabel* pending_ = nullptr;
};

// The title on one line with the time at its trailing edge, and in the
// compact form the destination on a second line when there is one. Painted as
// plain text, cut with an ellipsis where it does not fit.
class AlertHeadline : public QWidget {
    Q_OBJECT
public:
    AlertHeadline(bool compact, QWidget* parent = nullptr);
    void setAlert(const VellAlert& alert);

    QString title() const { return title_; }
    QString time() const { return time_; }
    // Empty when no second line is drawn.
    QString remote() const { return remote_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool compact_;
    QString title_;
    QString time_;
    QString remote_;
    QFont titleFont_;
    QFont timeFont_;
    QFont remoteFont_;
    double z_;
};
