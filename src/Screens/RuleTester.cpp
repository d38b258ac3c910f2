#include "Screens/RuleTester.h"

#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Zoom.h"
#include "Look/PanelTitle.h"
#include "Look/PendingBlockLabel.h"
#include "Look/VellColors.h"
#include "Monitor/NetMonitor.h"
#include "Store/VellStore.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QLabel* wrapping(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = cvPlainLabel(text, font, color);
    label->setWordWrap(true);
    return label;
}

} // namespace

RuleTester::RuleTester(VellStore& store, QWidget* parent)
    : QWidget(parent), store_(store), refresh_(this, [this] { showResult(store_.rules()); }),
      appsRefresh_(this, [this] { reloadApps(); })
{
    const VellColors colors;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(cvPx(8));
    column->addWidget(new PanelTitle(QStringLiteral("Rule tester"), QStringLiteral("testtube.2")));
    column->addWidget(wrapping(RuleTesting::explanation, cvFont(11.5), colors.dim()));

    auto* inputs = new QHBoxLayout;
    inputs->setSpacing(cvPx(8));
    inputs->addWidget(cvPlainLabel(QStringLiteral("App"), cvFont(12.5), colors.text()));
    picker_ = new QComboBox;
    picker_->setFont(cvFont(12.5));
    picker_->setFixedWidth(cvPx(240));
    inputs->addWidget(picker_);
    host_ = new QLineEdit;
    host_->setFont(cvFont(12.5));
    host_->setPlaceholderText(QStringLiteral("Host name or address, e.g. www.wikipedia.org or 1.1.1.1"));
    inputs->addWidget(host_, 1);
    port_ = new QLineEdit;
    port_->setFont(cvFont(12.5));
    port_->setPlaceholderText(QStringLiteral("port"));
    port_->setFixedWidth(cvPx(70));
    inputs->addWidget(port_);
    column->addLayout(inputs);

    result_ = wrapping(QString(), cvFont(12), colors.dim());
    column->addWidget(result_);
    pending_ = new PendingBlockLabel(true);
    column->addWidget(pending_);
    result_->hide();
    pending_->hide();

    // Every change of an input decides again; so does every change of the rules.
    connect(host_, &QLineEdit::textChanged, &refresh_, &RefreshScheduler::schedule);
    connect(port_, &QLineEdit::textChanged, &refresh_, &RefreshScheduler::schedule);
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        testApp_ = picker_->itemData(index).toString();
        refresh_.schedule();
    });
    refresh_.observe(&store_, &VellStore::rulesChanged);
    // The apps come most recently seen first, which every look changes.
    appsRefresh_.observe(&NetMonitor::shared(), &NetMonitor::lastUpdateChanged);
    appsRefresh_.observe(&store_, &VellStore::revisionChanged);
    reloadApps();
}

QString RuleTester::testHost() const
{
    return host_->text();
}
QString RuleTester::testPort() const
{
    return port_->text();
}

void RuleTester::reloadApps()
{
    // Every change of the store comes here (a look, a rule saved): the
    // picker reads only the apps it can show, and is refilled only when they
    // changed.
    const QList<AppPicker::Entry> entries = AppPicker::entries(store_.recentAppNames(AppPicker::testerCap, testApp_),
                                                               AppPicker::testerCap, testApp_);
    // Refilling emits no choice of its own: the picked key stays as it was,
    // and the combo box keeps the keyboard focus because it is never replaced.
    const QSignalBlocker quiet(picker_);
    // Never under the user's pointer: an open list is refilled at the next
    // look after it closed.
    if (entries != entries_ && !picker_->view()->isVisible()) {
        entries_ = entries;
        picker_->clear();
        for (const AppPicker::Entry& entry : entries)
            picker_->addItem(entry.label, entry.key);
    }
    // The inputs may have been set again (a screen shown afresh) with the same apps.
    picker_->setCurrentIndex(picker_->findData(testApp_));
}

void RuleTester::setInputs(const QString& app, const QString& host, const QString& port)
{
    testApp_ = app;
    host_->setText(host);
    port_->setText(port);
    reloadApps();
    refresh_.schedule();
}

void RuleTester::showResult(const QList<Rule>& rules)
{
    // The same list (shared, not merely equal) with the same inputs decides
    // the same.
    if (decided_ && decided_->rules.isSharedWith(rules) && decided_->app == testApp_ &&
        decided_->host == host_->text() && decided_->port == port_->text())
        return;
    decided_ = Decided{rules, testApp_, host_->text(), port_->text()};
    const std::optional<RuleTesting::Result> result = RuleTesting::result(rules, testApp_, host_->text(),
                                                                          port_->text());
    result_->setVisible(result.has_value());
    pending_->setVisible(result && result->pending);
    if (!result)
        return;
    const VellColors colors;
    result_->setText(result->text);
    if (result->rule) {
        result_->setFont(cvFont(12.5, QFont::Bold));
        QPalette palette = result_->palette();
        palette.setColor(QPalette::WindowText, VellColors::action(result->rule->action));
        result_->setPalette(palette);
    } else {
        result_->setFont(cvFont(12));
        QPalette palette = result_->palette();
        palette.setColor(QPalette::WindowText, colors.dim());
        result_->setPalette(palette);
    }
}
