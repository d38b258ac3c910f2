/*
 * Builds the rule-editor form over a copy of the rule, and most controls write their edits
 * straight into rule_ as they happen. The port is the exception: it is read and checked only when
 * save runs. save hands rule_ to the model and shows whatever error comes back, and cancel asks
 * the model to stop editing. The app picker is filled from the store's apps and refilled through
 * the refresh scheduler whenever the store's revision changes. showAction and showError rebuild
 * the pending notice, the explanation and the error line from rule_ and error_.
 */
#include "Screens/RuleEditor.h"

#include "App/AppModel.h"
#include "Capture/AppResolver.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Help.h"
#include "Kit/Zoom.h"
#include "Look/ChromeSegments.h"
#include "Look/ChromeToggle.h"
#include "Look/PendingBlockLabel.h"
#include "Look/VellColors.h"
#include "Screens/RuleTesting.h"
#include "Screens/ScreenViews.h"
#include "Screens/SystemDialogs.h"
#include "Screens/VellShape.h"
#include "Shared/VellError.h"
#include "Store/FilePanels.h"
#include "Store/VellStore.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// A word-wrapped plain label, for texts that may run wider than the form.
QLabel* wrapping(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = cvPlainLabel(text, font, color);
    label->setWordWrap(true);
    return label;
}

QLineEdit* field(const QString& text, const QString& placeholder)
{
    auto* edit = new QLineEdit(text);
    edit->setFont(cvFont(12.5));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// A small label over its control.
QVBoxLayout* labelled(const QString& label, QWidget* control)
{
    auto* group = new QVBoxLayout;
    group->setSpacing(cvPx(4));
    group->addWidget(cvPlainLabel(label, cvFont(12), VellColors().dim()));
    group->addWidget(control, 0, Qt::AlignLeft);
    // Groups of different heights keep their labels on one line.
    group->setAlignment(Qt::AlignTop);
    return group;
}

// Protocol values stored in the rule, paired with their segment titles; "any" stands for both TCP
// and UDP.
const QList<std::pair<QString, QString>> protocols{
    {QStringLiteral("any"), QStringLiteral("TCP & UDP")},
    {QStringLiteral("tcp"), QStringLiteral("TCP")},
    {QStringLiteral("udp"), QStringLiteral("UDP")},
};

// One segment per action, in RuleActions::allCases order, each titled by RuleActions::title.
QList<std::pair<RuleAction, QString>> actionOptions()
{
    QList<std::pair<RuleAction, QString>> list;
    for (const RuleAction action : RuleActions::allCases)
        list.append({action, RuleActions::title(action)});
    return list;
}

} // namespace

QString RuleEditor::explanation(RuleAction action)
{
    switch (action) {
    case RuleAction::allow: return QStringLiteral("Stay quiet: no alerts for matching connections.");
    case RuleAction::alert:
        return QStringLiteral("Tell me (pop-up and Alerts list) once per app and destination per day.");
    // Block breaks out to the return below, which also answers any value outside the listed cases.
    case RuleAction::block: break;
    }
    return QStringLiteral("The rule is saved and you'll be alerted when it matches, but the connection is NOT "
                          "stopped yet.");
}

// Delegates to the main constructor with the app-wide model.
RuleEditor::RuleEditor(const Rule& rule, QWidget* parent) : RuleEditor(rule, AppModel::shared(), parent) {}

RuleEditor::RuleEditor(const Rule& rule, AppModel& model, QWidget* parent)
    : QWidget(parent), rule_(rule), model_(model), refresh_(this, [this] { reloadApps(); })
{
    SystemDialogs::ensureInstalled();
    const VellColors colors;
    auto* column = new QVBoxLayout(this);
    const int pad = cvPx(22);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(cvPx(14));

    auto* header = new QHBoxLayout;
    header->setSpacing(cvPx(10));
    header->addWidget(new VellEmblem(34), 0, Qt::AlignVCenter);
    header->addWidget(cvPlainLabel(title(), cvFont(20, QFont::ExtraBold), colors.text()), 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* help = new CVSymbolButton(QStringLiteral("questionmark.circle"), 16, [] { return VellColors().dim(); });
    help->setToolTip(QStringLiteral("How rules work"));
    connect(help, &QAbstractButton::clicked, this, [] { CRVNHelp::show(QStringLiteral("rules-how")); });
    header->addWidget(help, 0, Qt::AlignVCenter);
    column->addLayout(header);

    column->addWidget(new CVCaption(QStringLiteral("When this happens")));
    auto* appRow = new QHBoxLayout;
    appRow->setSpacing(cvPx(8));
    picker_ = new QComboBox;
    picker_->setFont(cvFont(12.5));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(24);
    appRow->addWidget(picker_, 1);
    auto* choose = new CVChromeButton(QStringLiteral("Choose App\u2026"), false, true);
    appRow->addWidget(choose);
    column->addLayout(appRow);
    // activated fires only for user choices, so the refills in reloadApps never reach pickApp.
    connect(picker_, &QComboBox::activated, this, [this](int index) { pickApp(picker_->itemData(index).toString()); });
    connect(choose, &QAbstractButton::clicked, this, &RuleEditor::chooseApp);

    auto* destination = new QVBoxLayout;
    destination->setSpacing(cvPx(4));
    destination->addWidget(cvPlainLabel(QStringLiteral("connects to"), cvFont(12), colors.dim()));
    host_ = field(rule_.host, QStringLiteral("* = anywhere \u00B7 example.com \u00B7 *.example.com \u00B7 192.0.2.10 "
                                             "\u00B7 203.0.113.0/24"));
    destination->addWidget(host_);
    destination->addWidget(wrapping(QStringLiteral("\u201C*.example.com\u201D also covers example.com and every name "
                                                   "under it. Host names come from reverse DNS, so an address rule "
                                                   "is the most reliable."),
                                    cvFont(10.5), colors.dim()));
    column->addLayout(destination);
    // textEdited, not textChanged: only typing updates rule_, while text set from code does not.
    connect(host_, &QLineEdit::textEdited, this, [this](const QString& text) { rule_.host = text; });

    auto* portRow = new QHBoxLayout;
    portRow->setSpacing(cvPx(12));
    // An absent port shows as an empty field; the typed text is parsed only in save.
    port_ = field(rule_.port ? QString::number(*rule_.port) : QString(), QStringLiteral("443"));
    port_->setFixedWidth(cvPx(110));
    portRow->addLayout(labelled(QStringLiteral("port (empty = any)"), port_));
    // The segments read the current protocol through the first lambda and write the picked value
    // back through the second.
    auto* proto = ChromeSegments::make<QString>(
        protocols, [this] { return rule_.proto; }, [this](const QString& value) { rule_.proto = value; });
    portRow->addLayout(labelled(QStringLiteral("protocol"), proto));
    portRow->addStretch(1);
    column->addLayout(portRow);

    column->addWidget(new CVCaption(QStringLiteral("Do this")));
    // Picking an action also refreshes the pending notice and the explanation through showAction.
    auto* action = ChromeSegments::make<RuleAction>(
        actionOptions(), [this] { return rule_.action; },
        [this](const RuleAction& value) {
            rule_.action = value;
            showAction();
        });
    column->addWidget(action, 0, Qt::AlignLeft);
    // Kept so that showAction can repaint both segment controls after every action change.
    segments_[0] = proto;
    segments_[1] = action;

    auto* explained = new QVBoxLayout;
    explained->setSpacing(cvPx(4));
    pending_ = new PendingBlockLabel(false);
    explained->addWidget(pending_);
    actionText_ = wrapping(QString(), cvFont(11.5), colors.dim());
    explained->addWidget(actionText_);
    column->addLayout(explained);

    note_ = field(rule_.note, QStringLiteral("Note (optional)"));
    column->addWidget(note_);
    connect(note_, &QLineEdit::textEdited, this, [this](const QString& text) { rule_.note = text; });

    toggle_ = new ChromeToggle(
        QStringLiteral("Rule is on"), [this] { return rule_.enabled; },
        [this](bool on) {
            rule_.enabled = on;
            // The toggle reads rule_.enabled through its getter, so it is repainted after the
            // write.
            toggle_->update();
        });
    column->addWidget(toggle_, 0, Qt::AlignLeft);

    errorLabel_ = wrapping(QString(), cvFont(12, QFont::DemiBold), VellColors::systemOrange());
    column->addWidget(errorLabel_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(cvPx(10));
    buttons->addStretch(1);
    auto* cancelButton = new CVChromeButton(QStringLiteral("Cancel"));
    auto* saveButton = new CVChromeButton(QStringLiteral("Save Rule"), true, false);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
    connect(cancelButton, &QAbstractButton::clicked, this, &RuleEditor::cancel);
    connect(saveButton, &QAbstractButton::clicked, this, &RuleEditor::save);

    // Return and Enter save, Escape cancels, wherever the focus is in the form.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // WidgetWithChildrenShortcut limits these keys to this form and its children.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &RuleEditor::save);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &RuleEditor::cancel);

    // The picker follows the store's apps while the sheet is open.
    if (const auto store = VellStore::shared())
        refresh_.observe(store.get(), &VellStore::revisionChanged);
    // Fills the picker first, then shows the action text, then hides the error line, since error_
    // starts empty.
    reloadApps();
    showAction();
    showError();
}

QString RuleEditor::title() const
{
    // An id of 0 marks a rule that has not been stored yet.
    return rule_.id == 0 ? QStringLiteral("New Rule") : QStringLiteral("Edit Rule");
}

void RuleEditor::reloadApps()
{
    const auto store = VellStore::shared();
    // Without a store the app list is empty, but the picker still gets "Any app" and an entry for
    // the rule's own app.
    apps_ = store ? store->apps() : QList<AppRecord>();
    // Blocks the picker's signals while it is cleared and refilled.
    const QSignalBlocker quiet(picker_);
    picker_->clear();
    // Passing the rule's key and name keeps its app listed even past the editor cap or when the
    // store does not know it.
    for (const AppPicker::Entry& entry : AppPicker::entries(apps_, AppPicker::editorCap, rule_.appKey, rule_.appName))
        picker_->addItem(entry.label, entry.key);
    // Selects the entry whose data is the rule's key; entries always includes that key.
    picker_->setCurrentIndex(picker_->findData(rule_.appKey));
}

void RuleEditor::pickApp(const QString& key)
{
    // Choosing the entry already chosen changes nothing (it would rename a
    // rule for an app the store does not know).
    if (key == rule_.appKey)
        return;
    rule_.appKey = key;
    // nameFor gives "Any app", the store's name for the key, or the key's last path component.
    rule_.appName = AppPicker::nameFor(apps_, key);
    // Matters when pickApp is called from code; after a user choice the picker already shows this
    // entry.
    picker_->setCurrentIndex(picker_->findData(key));
}

void RuleEditor::chooseApp()
{
    const std::optional<QString> path = FilePanels::chooseApp();
    // A cancelled file panel leaves the rule unchanged.
    if (!path)
        return;
    const AppIdentity app = AppResolver::identify(*path, QFileInfo(*path).fileName());
    // The resolved key and name replace the rule's app; reloadApps then adds an entry for that key
    // if the store's list lacks it.
    rule_.appKey = app.key;
    rule_.appName = app.name;
    reloadApps();
}

void RuleEditor::showAction()
{
    // The pending notice shows only for block, alongside the not-stopped explanation.
    pending_->setVisible(rule_.action == RuleAction::block);
    actionText_->setText(explanation(rule_.action));
    for (QWidget* segments : segments_)
        segments->update();
}

void RuleEditor::showError()
{
    // An empty error_ hides the line and clears its text.
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));
}

void RuleEditor::save()
{
    try {
        // A refused port returns before the model is called, keeping the typed text and rule_ as
        // they were, port included.
        rule_.port = RulePort::fromField(port_->text());
    } catch (const VellError& refused) {
        error_ = refused.text();
        showError();
        return;
    }
    // The model's answer replaces error_: none clears an earlier error line, and a text shows it.
    error_ = model_.save(rule_);
    showError();
}

void RuleEditor::cancel()
{
    // Clearing the model's editing rule closes the sheet; nothing reaches the model's save.
    model_.setEditingRule(std::nullopt);
}

QWidget* ScreenViews::ruleEditor(const Rule& rule)
{
    // Builds the editor on the shared model through the two-argument constructor.
    return new RuleEditor(rule);
}
