#include "Screens/MainWindow.h"

#include "App/AppModel.h"
#include "Kit/ThemeRoot.h"
#include "Kit/Zoom.h"
#include "Monitor/NetMonitor.h"
#include "Screens/AlertToast.h"
#include "Screens/MessageBanner.h"
#include "Screens/ScreenHeader.h"
#include "Screens/ScreenState.h"
#include "Screens/ScreenViews.h"
#include "Screens/Sidebar.h"
#include "Store/VellStore.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

ScreenArea::ScreenArea(AppModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ScreenArea::showScreen(Screen screen)
{
    if (widget_ && screen == screen_)
        return;
    // Screens are built on the shared store: another store makes them anew.
    if (const void* store = VellStore::shared().get(); store != store_) {
        store_ = store;
        for (auto& [s, w] : kept_)
            delete w;
        kept_.clear();
    }
    screen_ = screen;
    if (widget_) {
        layout()->removeWidget(widget_);
        widget_->hide();
        RefreshScheduler::hold(widget_);
    }
    QPointer<QWidget>& kept = kept_[screen];
    if (kept) {
        // What a newly built screen would start with, and one refresh
        // for whatever the models published while it was away.
        ScreenState::reset(kept);
        RefreshScheduler::release(kept);
    } else {
        // Built at the scale of the refresh that asks for it.
        kept = ScreenViews::make(screen);
    }
    widget_ = kept;
    if (widget_) {
        layout()->addWidget(widget_);
        widget_->show();
    }
    if (toast_)
        toast_->raise();
}

QWidget* ScreenArea::keptWidget(Screen screen) const
{
    const auto found = kept_.find(screen);
    return found == kept_.end() ? nullptr : found->second.data();
}

void ScreenArea::showToast(const std::optional<VellAlert>& alert)
{
    if (!alert) {
        delete toast_;
        return;
    }
    if (toast_ && toast_->alert() == *alert)
        return;
    delete toast_;
    toast_ = new AlertToast(*alert, model_, this);
    placeToast();
    toast_->show();
    toast_->raise();
}

void ScreenArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeToast();
}

void ScreenArea::placeToast()
{
    if (!toast_)
        return;
    const int w = toast_->width();
    toast_->setGeometry(width() - w, 0, w, toast_->heightForWidth(w));
}

MainWindow::MainWindow() : MainWindow(AppModel::shared(), NetMonitor::shared(), VellStore::shared().get()) {}

MainWindow::MainWindow(AppModel& model, NetMonitor& monitor, VellStore* store)
    : model_(model), refresh_(this, [this] { refresh(); })
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(model, monitor, store, this);
    row->addWidget(sidebar_);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    header_ = new ScreenHeader(model, monitor, this);
    column->addWidget(header_);
    area_ = new ScreenArea(model, this);
    column->addWidget(area_, 1);
    banner_ = new MessageBanner(model, this);
    banner_->hide();
    column->addWidget(banner_);
    row->addLayout(column, 1);

    refresh_.observe(&model_, &AppModel::screenChanged);
    refresh_.observe(&model_, &AppModel::toastChanged);
    refresh_.observe(&model_, &AppModel::messageChanged);
    refresh_.observe(&model_, &AppModel::editingRuleChanged);
    refresh();
}

MainWindow::~MainWindow()
{
    // A rebuilt window (a theme or zoom change) opens the sheet again; the
    // rule stays in the model.
    if (sheet_) {
        sheet_->disconnect(this);
        delete sheet_;
    }
}

void MainWindow::refresh()
{
    area_->showScreen(model_.screen());
    area_->showToast(model_.toast());
    const auto& message = model_.message();
    banner_->setText(message.value_or(QString()));
    banner_->setVisible(message.has_value());
    showSheet(model_.editingRule());
}

QVariant MainWindow::viewState() const
{
    QVariantMap state = ScreenState::of(area_->screenWidget());
    state[QStringLiteral("screen")] = int(area_->screen());
    return state;
}

void MainWindow::restoreViewState(const QVariant& state, double scale)
{
    const QVariantMap map = state.toMap();
    // A state taken on another screen is not this one's.
    if (map.value(QStringLiteral("screen")).toInt() == int(area_->screen()))
        ScreenState::restore(area_->screenWidget(), map, scale);
}

CVKeepsViewState::FocusScope MainWindow::focusScope() const
{
    // Screens join the area in the order the user first opened them, and a
    // new content builds only the shown one: the same field has another
    // path from the content, but the same from its screen.
    return {area_->screenWidget(), int(area_->screen())};
}

void MainWindow::showSheet(const std::optional<Rule>& rule)
{
    // The sheet is keyed by the rule's id: another rule closes it and opens
    // a new one.
    if (sheet_ && (!rule || rule->id != sheetRule_)) {
        sheet_->disconnect(this);
        sheet_->close();
        sheet_->deleteLater();
        sheet_ = nullptr;
    }
    if (!rule || sheet_)
        return;
    sheetRule_ = rule->id;
    auto* sheet = new QDialog(this, Qt::Sheet);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(640);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The sheet is not zoomed.
    layout->addWidget(new CRVNThemeRoot([rule = *rule] { return ScreenViews::ruleEditor(rule); }));
    // Dismissing the sheet ends the editing.
    connect(sheet, &QDialog::finished, this, [this] { model_.setEditingRule(std::nullopt); });
    sheet_ = sheet;
    // open(), never exec(): a nested event loop would run looks and store
    // writes re-entrantly under the editor.
    sheet->open();
}
