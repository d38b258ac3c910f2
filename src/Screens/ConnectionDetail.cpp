/*
 * Builds the details panel of one live connection: a header with icon, name and close button, one
 * FactRow per entry of DetailFacts::facts, an owner lookup section, the rule line and the action
 * buttons. The widgets are built once, and refresh rewrites their texts and visibility. refresh
 * runs when setConnection brings a different connection and whenever the model's owners, busy set
 * or owner errors change. setIfChanged writes label text only when it differs.
 */
#include "Screens/ConnectionDetail.h"

#include "App/AppModel.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Panel.h"
#include "Kit/Zoom.h"
#include "Look/AppIconView.h"
#include "Look/PendingBlockLabel.h"
#include "Look/VellColors.h"
#include "Screens/DetailFacts.h"
#include "Screens/RuleBadge.h"
#include "Screens/ScreenParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

void setIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

QLabel* plainLabel(const QFont& font, const QColor& color, QWidget* parent)
{
    // Starts as an empty wrapping label, and refresh fills its text.
    auto* label = ScreenParts::wrappingText({}, font, color, parent);
    return label;
}

} // namespace

FactRow::FactRow(const QString& caption, const QString& value, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(cvPx(2));
    caption_ = new CVCaption(caption, this);
    value_ = ScreenParts::wrappingText(value, cvFont(12), VellColors().text(), this);
    // The value can be selected with the mouse so it can be copied.
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(caption_);
    column->addWidget(value_);
}

void FactRow::setCaption(const QString& caption)
{
    caption_->setText(caption);
}

void FactRow::setValue(const QString& value)
{
    // Values go through setIfChanged because refresh calls this on every model signal, while the
    // caption is set directly.
    setIfChanged(value_, value);
}

QString FactRow::caption() const
{
    return caption_->text();
}

QString FactRow::value() const
{
    return value_->text();
}

ConnectionDetail::ConnectionDetail(const LiveConnection& conn, AppModel& model, QWidget* parent)
    : QWidget(parent), conn_(conn), model_(model), refresh_(this, [this] { refresh(); })
{
    const VellColors pal;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new CVPanel(18, 14, this);
    outer->addWidget(panel);
    QVBoxLayout* stack = panel->content();
    stack->setSpacing(cvPx(10));

    auto* header = new QHBoxLayout;
    header->setSpacing(cvPx(10));
    icon_ = new AppIconView(conn.app, 34, panel);
    header->addWidget(icon_);
    auto* names = new QVBoxLayout;
    names->setSpacing(cvPx(2));
    name_ = plainLabel(cvFont(15, QFont::Bold), pal.text(), panel);
    kind_ = plainLabel(cvFont(11), pal.dim(), panel);
    names->addWidget(name_);
    names->addWidget(kind_);
    header->addLayout(names, 1);
    close_ = new CVSymbolButton(
        QStringLiteral("xmark.circle.fill"), 14, [] { return VellColors().dim(); }, panel);
    close_->setToolTip(tr("Close details"));
    header->addWidget(close_, 0, Qt::AlignTop);
    stack->addLayout(header);

    // One FactRow is made per fact here, and refresh later writes values by position, so row i
    // always takes fact i.
    for (const auto& [caption, value] : DetailFacts::facts(conn)) {
        facts_.append(new FactRow(caption, value, panel));
        stack->addWidget(facts_.last());
    }

    ownerDivider_ = ScreenParts::faintDivider(panel);
    stack->addWidget(ownerDivider_);
    owner_ = new FactRow(tr("Registered owner"), {}, panel);
    stack->addWidget(owner_);
    asking_ = plainLabel(cvFont(11.5), pal.dim(), panel);
    asking_->setText(tr("Asking the internet registry…"));
    stack->addWidget(asking_);
    ownerButton_ = new CVChromeButton(tr("Who owns this address?"), false, true, panel);
    ownerButton_->setToolTip(
        tr("Asks the public internet registry (RDAP) about this one address. Nothing else is sent."));
    stack->addWidget(ownerButton_, 0, Qt::AlignLeft);
    ownerError_ = plainLabel(cvFont(11), VellColors::systemOrange(), panel);
    stack->addWidget(ownerError_);

    stack->addWidget(ScreenParts::faintDivider(panel));
    rule_ = plainLabel(cvFont(11.5, QFont::DemiBold), pal.text(), panel);
    stack->addWidget(rule_);
    pending_ = new PendingBlockLabel(true, panel);
    stack->addWidget(pending_);

    auto* buttons = new QHBoxLayout;
    makeRule_ = new CVChromeButton(tr("Make a Rule…"), true, true, panel);
    reveal_ = new CVChromeButton(tr("Show in Finder"), false, true, panel);
    buttons->addWidget(makeRule_);
    buttons->addWidget(reveal_);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    connect(close_, &QAbstractButton::clicked, this, [this] { model_.setSelectedLive(std::nullopt); });
    // Only the remote address is passed. The answer, a busy state or an error comes back through
    // the owner signals observed below.
    connect(ownerButton_, &QAbstractButton::clicked, this, [this] { model_.lookUpOwner(conn_.flow.remote.address); });
    connect(makeRule_, &QAbstractButton::clicked, this, [this] { model_.newRule(AppModel::ruleFor(conn_)); });
    // Shows the program's file in the file manager; it is never opened or run.
    connect(reveal_, &QAbstractButton::clicked, this, [this] {
        // The path must be non-empty and AppModel::reveal set before it is called. Otherwise the
        // click does nothing.
        if (!conn_.app.path.isEmpty() && AppModel::reveal)
            AppModel::reveal({conn_.app.path});
    });

    // Only the model's owner signals are observed here, because connection changes arrive through
    // setConnection.
    refresh_.observe(&model_, &AppModel::ownersChanged);
    refresh_.observe(&model_, &AppModel::ownerBusyChanged);
    refresh_.observe(&model_, &AppModel::ownerErrorsChanged);
    refresh();
}

void ConnectionDetail::setConnection(const LiveConnection& conn)
{
    // An equal connection returns before refresh, so unchanged repeats cost nothing.
    if (conn == conn_)
        return;
    conn_ = conn;
    refresh();
}

void ConnectionDetail::refresh()
{
    // The icon is set again only when the app identity differs.
    if (icon_->app() != conn_.app)
        icon_->setApp(conn_.app);
    setIfChanged(name_, conn_.app.name);
    setIfChanged(kind_, conn_.app.kindText());

    const auto facts = DetailFacts::facts(conn_);
    for (qsizetype i = 0; i < facts.size(); ++i)
        facts_[i]->setValue(facts[i].second);

    const QString& address = conn_.flow.remote.address;
    // Only an internet address has an owner to ask about; the model's answer
    // may come from the store, so it is asked only then.
    const std::optional<OwnerInfo> owner = conn_.kind == AddressKind::publicNet ? model_.owner(address) : std::nullopt;
    // The form is chosen from the connection, whether an owner is known and whether a lookup for
    // this address is in progress. The widgets below show or hide according to it.
    const auto form = DetailFacts::ownerForm(conn_, owner.has_value(), model_.ownerBusy().contains(address));
    using Form = DetailFacts::OwnerForm;
    ownerDivider_->setVisible(form != Form::hidden);
    owner_->setVisible(form == Form::known);
    // The owner text is written whenever an owner is known, and the form decides whether it shows.
    if (owner)
        owner_->setValue(DetailFacts::ownerText(*owner));
    asking_->setVisible(form == Form::asking);
    ownerButton_->setVisible(form == Form::button);
    const QString error = model_.ownerErrors().value(address);
    setIfChanged(ownerError_, error);
    // The error shows only next to the lookup button and only when the model has recorded an error
    // for this address.
    ownerError_->setVisible(form == Form::button && model_.ownerErrors().contains(address));

    rule_->setVisible(conn_.rule.has_value());
    // The pending label needs a rule that RuleBadge::isPending reports as pending.
    pending_->setVisible(conn_.rule && RuleBadge::isPending(*conn_.rule));
    if (conn_.rule) {
        setIfChanged(rule_, tr("Rule: ") + conn_.rule->summary());
        // The rule line is coloured by the rule's action.
        ScreenParts::setTextColor(rule_, VellColors::action(conn_.rule->action));
    }
    // Hidden when the path is empty, the same condition under which its click handler does
    // nothing.
    reveal_->setVisible(!conn_.app.path.isEmpty());
}
