#include "Screens/AlertsView.h"

#include "App/AppModel.h"
#include "App/ModelSupport.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Zoom.h"
#include "Look/ChromeSegments.h"
#include "Look/ScrollIf.h"
#include "Look/VellColors.h"
#include "Screens/AlertFace.h"
#include "Screens/AlertRow.h"
#include "Screens/ScreenViews.h"
#include "Store/Exporter.h"
#include "Store/FilePanels.h"
#include "Store/VellStore.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// More rows than this refilled, made or removed in one refresh count as a
// new list.
constexpr qsizetype bulkRows = 16;

} // namespace

AlertsView::AlertsView() : AlertsView(AppModel::shared(), VellStore::shared()) {}

AlertsView::AlertsView(AppModel& model, std::shared_ptr<VellStore> store, QWidget* parent)
    : QWidget(parent), model_(model), store_(std::move(store)), refresh_(this, [this] { refresh(); })
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(cvPx(20), cvPx(20), cvPx(20), cvPx(20));
    column->setSpacing(cvPx(10));

    auto* header = new QHBoxLayout;
    header->setSpacing(cvPx(10));
    header_ = header;
    segments_ = makeSegments();
    header->addWidget(segments_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    export_ = new CVChromeButton(AlertFace::exportTitle, false, true, this);
    connect(export_, &CVChromeButton::clicked, this, &AlertsView::exportAlerts);
    header->addWidget(export_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* listBox = new QWidget;
    list_ = new QVBoxLayout(listBox);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(cvPx(6));
    empty_ = cvPlainLabel({}, cvFont(12), VellColors().dim(), listBox);
    empty_->setAlignment(Qt::AlignCenter);
    // A label's contents margins are reset when it is polished (a frame
    // recomputes them); its own margin stays.
    empty_->setMargin(cvPx(30));
    list_->addWidget(empty_);
    list_->addStretch(1);
    column->addWidget(new ScrollIf(listBox), 1);

    refresh_.observe(store_.get(), &VellStore::revisionChanged);
    refresh_.observe(store_.get(), &VellStore::rulesChanged);
    refresh();
}

ChromeSegments* AlertsView::makeSegments()
{
    return ChromeSegments::make<bool>({{true, AlertFace::openLabel(openCount_)}, {false, AlertFace::allLabel}},
                                      [this] { return onlyOpen_; }, [this](bool v) { setOnlyOpen(v); }, this);
}

void AlertsView::setOnlyOpen(bool onlyOpen)
{
    onlyOpen_ = onlyOpen;
    segments_->update();
    refresh_.schedule();
}

QString AlertsView::segmentLabel(int index) const
{
    return index == 0 ? AlertFace::openLabel(openCount_) : AlertFace::allLabel;
}

void AlertsView::refreshNow()
{
    refresh_.schedule();
    refresh_.flush();
}

void AlertsView::refresh()
{
    const QList<VellAlert> alerts = store_->alerts(AlertFace::listLimit, onlyOpen_);
    const qint64 count = store_->openAlertCount();
    if (count != openCount_) {
        // The picker holds its labels: a new count takes a new picker.
        openCount_ = count;
        ChromeSegments* old = segments_;
        segments_ = makeSegments();
        // The layout hands back the item that held the old picker: ours to free.
        delete header_->replaceWidget(old, segments_);
        old->hide();
        old->deleteLater();
    }

    // Rows keep their alert while it stays in the list and are updated in
    // place; rows of alerts that left it show the new ones (switching the
    // segment refills 800 rows instead of making 800 new ones); only rows
    // left over go. Then the layout takes the new order if it changed.
    qsizetype known = 0;
    for (const VellAlert& alert : alerts)
        known += byId_.contains(alert.id) ? 1 : 0;
    // Many rows changing at once (another segment, the first filling) are
    // changed while the list is hidden: a shown list would be laid out
    // again for every row whose height changes, which takes a second for
    // 800 rows instead of a few milliseconds. Keyboard focus inside the list
    // is given back afterwards.
    QWidget* box = list_->parentWidget();
    const bool bulk = box->isVisible() && (alerts.size() - known) + (byId_.size() - known) > bulkRows;
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (bulk)
        box->hide();

    QHash<qint64, AlertRow*> kept;
    kept.reserve(alerts.size());
    QList<qsizetype> unmatched;
    QList<AlertRow*> order(alerts.size(), nullptr);
    for (qsizetype i = 0; i < alerts.size(); ++i) {
        if (AlertRow* row = byId_.take(alerts[i].id)) {
            row->setAlert(alerts[i]);
            order[i] = row;
            kept.insert(alerts[i].id, row);
        } else {
            unmatched << i;
        }
    }
    QList<AlertRow*> spare = byId_.values();
    for (const qsizetype i : std::as_const(unmatched)) {
        AlertRow* row = spare.isEmpty() ? nullptr : spare.takeLast();
        if (row)
            row->setAlert(alerts[i]);
        else
            row = new AlertRow(alerts[i], false, model_, list_->parentWidget());
        order[i] = row;
        kept.insert(alerts[i].id, row);
    }
    for (AlertRow* gone : std::as_const(spare)) {
        // Later: a click on one of its answers may still be on the stack.
        list_->removeWidget(gone);
        shown_.removeOne(gone);
        gone->hide();
        gone->deleteLater();
    }
    byId_ = std::move(kept);
    if (order != shown_) {
        for (AlertRow* row : std::as_const(shown_))
            list_->removeWidget(row);
        for (qsizetype i = 0; i < order.size(); ++i) {
            list_->insertWidget(int(i), order[i]);
            order[i]->show();
        }
        shown_ = std::move(order);
    }
    empty_->setText(AlertFace::emptyText(onlyOpen_));
    empty_->setVisible(shown_.isEmpty());
    if (bulk) {
        box->show();
        if (focused && box->isAncestorOf(focused) && focused->isVisible())
            focused->setFocus();
    }
}

void AlertsView::exportAlerts()
{
    const std::optional<QString> path = FilePanels::save(AlertFace::exportName, {FilePanels::FileType::csv});
    if (!path)
        return;
    try {
        Exporter::write(*path, Exporter::alertsCSV(store_->alerts(AlertFace::exportLimit, false)).toUtf8());
    } catch (const std::exception& error) {
        model_.setMessage(QStringLiteral("Export failed: ") + ModelSupport::errorText(error));
    }
}

QWidget* ScreenViews::alerts()
{
    return new AlertsView;
}
