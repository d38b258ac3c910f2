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
#include "Screens/RowStack.h"
#include "Screens/ScreenViews.h"
#include "Screens/WrappingRows.h"
#include "Store/Exporter.h"
#include "Store/FilePanels.h"
#include "Store/VellStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// An alert's row in the list: as tall as its detail and answers need at the
// list's width.
class AlertsRow : public WrappingRow<AlertRow> {
public:
    AlertsRow(AppModel& model, QWidget* parent) : WrappingRow(VellAlert(), false, model, parent) {}
};

namespace {

// What decides an alert row's height: its answers or pill, the pending
// notice, and the detail, which wraps.
QString shape(const VellAlert& alert)
{
    return QString::number(int(alert.kind)) + u'/' + QString::number(int(alert.status)) + u'/' + alert.detail;
}

} // namespace

AlertsView::AlertsView() : AlertsView(AppModel::shared(), VellStore::shared()) {}

AlertsView::~AlertsView() = default;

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
    auto* list = new QVBoxLayout(listBox);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(cvPx(6));
    stack_ = new RowStack(6, listBox);
    // An empty stack would still take the list's spacing.
    stack_->hide();
    list->addWidget(stack_);
    rows_ = std::make_unique<KeyedRows<AlertsRow>>(stack_);
    heights_ = new WrappingHeights<AlertsRow>(
        stack_, [this] { return new AlertsRow(model_, stack_); }, [this] { refresh_.schedule(); });
    stack_->setRowHeights([this](qsizetype i) {
        const VellAlert& alert = alerts_[i];
        return heights_->height(shape(alert), [&alert](AlertsRow* probe) { probe->setAlert(alert); });
    });
    empty_ = cvPlainLabel({}, cvFont(12), VellColors().dim(), listBox);
    empty_->setAlignment(Qt::AlignCenter);
    // A label's contents margins are reset when it is polished (a frame
    // recomputes them); its own margin stays.
    empty_->setMargin(cvPx(30));
    list->addWidget(empty_);
    list->addStretch(1);
    auto* scroller = new ScrollIf(listBox);
    stack_->windowIn(scroller->scrollArea());
    column->addWidget(scroller, 1);

    refresh_.observe(store_.get(), &VellStore::revisionChanged);
    refresh_.observe(store_.get(), &VellStore::rulesChanged);
    refresh();
}

ChromeSegments* AlertsView::makeSegments()
{
    return ChromeSegments::make<bool>(
        {{true, AlertFace::openLabel(openCount_)}, {false, AlertFace::allLabel}}, [this] { return onlyOpen_; },
        [this](bool v) { setOnlyOpen(v); }, this);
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
    // place; a row whose alert left the list shows another one. Only the
    // rows in view exist, so another segment refills a screenful of rows,
    // and a row scrolled into view is filled then.
    alerts_ = alerts;
    QStringList keys;
    keys.reserve(alerts_.size());
    for (const VellAlert& alert : std::as_const(alerts_))
        keys.append(QString::number(alert.id));
    rows_->sync(
        keys, [this] { return new AlertsRow(model_, stack_); },
        [this](AlertsRow* row, qsizetype i) { row->setAlert(alerts_[i]); });
    stack_->setVisible(!alerts_.isEmpty());
    empty_->setText(AlertFace::emptyText(onlyOpen_));
    empty_->setVisible(alerts_.isEmpty());
}

QList<AlertRow*> AlertsView::rows() const
{
    QList<AlertRow*> out;
    for (AlertsRow* row : rows_->inOrder())
        out.append(row);
    return out;
}

AlertRow* AlertsView::rowFor(qint64 id) const
{
    return rows_->row(QString::number(id));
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
