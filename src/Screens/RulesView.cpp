#include "Screens/RulesView.h"

#include "App/AppModel.h"
#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Panel.h"
#include "Kit/Symbols.h"
#include "Kit/Zoom.h"
#include "Look/ChromeToggle.h"
#include "Look/ColumnHead.h"
#include "Look/GlassRow.h"
#include "Look/PendingBlockLabel.h"
#include "Look/ScrollIf.h"
#include "Look/VellColors.h"
#include "Screens/RowStack.h"
#include "Screens/RuleTester.h"
#include "Screens/ScreenViews.h"
#include "Screens/SystemDialogs.h"
#include "Screens/WrappingRows.h"
#include "Store/VellStore.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The table's columns: head text and width in points; none takes the rest.
struct Column {
    const char* head;
    std::optional<double> width;
    Qt::Alignment alignment = Qt::AlignLeft;
};
const Column columns[] = {
    {"On", 50},       {"Action", 130},           {"App", 180}, {"Destination", std::nullopt}, {"Port", 70},
    {"Protocol", 80}, {"", 150, Qt::AlignRight},
};
constexpr double cellSpacing = 8;
// Where the lines under a row's cells start: past the switch's column.
constexpr double indent = 58;

QWidget* fixedCell(double width, QLayout* content)
{
    auto* cell = new QWidget;
    cell->setFixedWidth(cvPx(width));
    content->setContentsMargins(0, 0, 0, 0);
    cell->setLayout(content);
    return cell;
}

// The five text columns of a row, painted in one widget: a table of many
// rules lays out and builds far faster than with a widget per cell. Each
// text stays on one line, cut with "…" when its column is too narrow.
class RuleCells : public QWidget {
public:
    RuleCells()
        : bold_(cvFont(12, QFont::Bold)), semibold_(cvFont(12, QFont::DemiBold)), regular_(cvFont(12)),
          small_(cvFont(11.5)), z_(CVZoom::scale())
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The texts never change the cells' size: a new rule only repaints.
    void setRule(const Rule& rule)
    {
        action_ = rule.action;
        title_ = RuleActions::title(rule.action);
        app_ = rule.appName;
        destination_ = rule.hostText();
        port_ = rule.portText();
        proto_ = rule.protoText();
        update();
    }

    QSize sizeHint() const override
    {
        int fixed = 0;
        for (const Column& c : columns)
            if (c.width)
                fixed += cvPx(*c.width);
        return QSize(fixed, int(std::ceil(std::max(QFontMetricsF(bold_).height(), Symbols::boxFor(12) * z_))));
    }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const VellColors colors;
        const QColor actionColor = VellColors::action(action_);
        // Column edges as the heads have them, less the switch and button columns.
        const double gap = cvPx(cellSpacing);
        const double fixedRest = cvPx(*columns[1].width) + cvPx(*columns[2].width) + cvPx(*columns[4].width) +
                                 cvPx(*columns[5].width) + 4 * gap;
        const double flexible = std::max(0.0, width() - fixedRest);
        double x = 0;
        const auto cell = [&](double w) {
            const QRectF box(x, 0, w, height());
            x += w + gap;
            return box;
        };
        const QRectF action = cell(cvPx(*columns[1].width));
        const double symbol = Symbols::boxFor(12) * z_;
        Symbols::paint(p, QRectF(action.left(), (height() - symbol) / 2, symbol, symbol), RuleActions::symbol(action_),
                       actionColor);
        text(p, action.adjusted(symbol + cvPx(5), 0, 0, 0), title_, bold_, actionColor);
        text(p, cell(cvPx(*columns[2].width)), app_, semibold_, colors.text());
        text(p, cell(flexible), destination_, regular_, colors.text());
        text(p, cell(cvPx(*columns[4].width)), port_, small_, colors.dim());
        text(p, cell(cvPx(*columns[5].width)), proto_, small_, colors.dim());
    }

private:
    static void text(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color)
    {
        if (box.width() <= 0)
            return;
        p.setFont(font);
        p.setPen(color);
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

    RuleAction action_ = RuleAction::allow;
    QString title_, app_, destination_, port_, proto_;
    QFont bold_, semibold_, regular_, small_;
    double z_;
};

QWidget* indented(QWidget* line)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(cvPx(indent), 0, 0, 0);
    layout->addWidget(line);
    return box;
}

} // namespace

// One rule's row: its switch, the painted cells, Edit… and Delete, and under
// them the pending-block notice and the rule's note when it has them. It is
// filled with whichever rule it shows now; the switch and the buttons act on
// that rule, so a row handed to another rule needs nothing rebuilt.
class RuleRow : public WrappingRow<GlassRow> {
public:
    explicit RuleRow(RulesView& view, AppModel& model, QWidget* parent) : WrappingRow(new QWidget, false, parent)
    {
        auto* lines = new QVBoxLayout(content());
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(cvPx(4));

        auto* cells = new QHBoxLayout;
        cells->setSpacing(cvPx(cellSpacing));
        // The switch shows the rule as drawn and asks the model to flip that
        // rule; a refused change leaves it showing the stored state.
        toggle_ = new ChromeToggle(
            QString(), [this] { return rule_.enabled; }, [this, &model](bool) { model.toggle(Rule(rule_)); });
        auto* toggleBox = new QHBoxLayout;
        toggleBox->addWidget(toggle_, 0, Qt::AlignCenter);
        cells->addWidget(fixedCell(columns[0].width.value(), toggleBox));

        cells_ = new RuleCells;
        cells->addWidget(cells_, 1, Qt::AlignVCenter);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(cvPx(6));
        buttons->addStretch(1);
        auto* edit = new CVChromeButton(QStringLiteral("Edit\u2026"), false, true);
        auto* remove = new CVChromeButton(QStringLiteral("Delete"), false, true);
        buttons->addWidget(edit, 0, Qt::AlignVCenter);
        buttons->addWidget(remove, 0, Qt::AlignVCenter);
        cells->addWidget(fixedCell(columns[6].width.value(), buttons));
        // Copies: what the model publishes may refill this row meanwhile.
        QObject::connect(edit, &QAbstractButton::clicked, this, [this, &model] { model.newRule(Rule(rule_)); });
        QObject::connect(remove, &QAbstractButton::clicked, this, [this, &view] { view.confirmDelete(Rule(rule_)); });
        lines->addLayout(cells);

        // Hidden lines take no room and no spacing: a row without them looks
        // as one that never had them.
        pending_ = indented(new PendingBlockLabel(true));
        pending_->hide();
        lines->addWidget(pending_);
        note_ = cvPlainLabel({}, cvFont(10.5), VellColors().dim());
        note_->setWordWrap(true);
        noteBox_ = indented(note_);
        noteBox_->hide();
        lines->addWidget(noteBox_);
    }

    const Rule& rule() const { return rule_; }

    void setRule(const Rule& rule)
    {
        if (filled_ && rule == rule_)
            return;
        const bool switchChanged = !filled_ || rule.enabled != rule_.enabled;
        const bool cellsChanged = !filled_ || rule.action != rule_.action || rule.appName != rule_.appName ||
                                  rule.hostText() != rule_.hostText() || rule.portText() != rule_.portText() ||
                                  rule.protoText() != rule_.protoText();
        rule_ = rule;
        filled_ = true;
        if (switchChanged)
            toggle_->update();
        if (cellsChanged)
            cells_->setRule(rule);
        const bool pending = rule.action == RuleAction::block;
        if (pending_->isHidden() == pending)
            pending_->setVisible(pending);
        if (note_->text() != rule.note)
            note_->setText(rule.note);
        if (noteBox_->isHidden() != rule.note.isEmpty())
            noteBox_->setVisible(!rule.note.isEmpty());
    }

private:
    Rule rule_;
    bool filled_ = false;
    ChromeToggle* toggle_;
    RuleCells* cells_;
    QWidget* pending_;
    QLabel* note_;
    QWidget* noteBox_;
};

bool RulesView::showsNote(const QList<Rule>& rules)
{
    return std::any_of(rules.begin(), rules.end(),
                       [](const Rule& r) { return r.action == RuleAction::block && r.enabled; });
}

RulesView::RulesView(QWidget* parent) : RulesView(AppModel::shared(), *VellStore::shared(), parent) {}

RulesView::RulesView(AppModel& model, VellStore& store, QWidget* parent)
    : QWidget(parent), model_(model), store_(store), refresh_(this, [this] { refresh(); })
{
    SystemDialogs::ensureInstalled();
    const VellColors colors;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    const int pad = cvPx(20);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(cvPx(14));

    auto* header = new QHBoxLayout;
    header->setSpacing(cvPx(10));
    auto* newRule = new CVChromeButton(QStringLiteral("New Rule\u2026"), true, false);
    newRule->setSymbol(QStringLiteral("plus"));
    auto* importRules = new CVChromeButton(QStringLiteral("Import Rules\u2026"), false, true);
    auto* exportRules = new CVChromeButton(QStringLiteral("Export Rules\u2026"), false, true);
    header->addWidget(newRule);
    header->addWidget(importRules);
    header->addWidget(exportRules);
    header->addStretch(1);
    column->addLayout(header);
    connect(newRule, &QAbstractButton::clicked, this, [this] { model_.newRule(Rule()); });
    connect(importRules, &QAbstractButton::clicked, this, [this] { model_.importRules(); });
    connect(exportRules, &QAbstractButton::clicked, this, [this] { model_.exportRules(); });

    notePanel_ = new CVPanel(14, 12);
    notePanel_->content()->setSpacing(cvPx(4));
    notePanel_->content()->addWidget(new PendingBlockLabel(false));
    QLabel* note = cvPlainLabel(noteText, cvFont(11.5), colors.dim());
    note->setWordWrap(true);
    notePanel_->content()->addWidget(note);
    column->addWidget(notePanel_);

    auto* table = new CVPanel(18, 10);
    table->content()->setSpacing(cvPx(4));
    auto* heads = new QHBoxLayout;
    heads->setContentsMargins(cvPx(12), 0, cvPx(12), 0);
    heads->setSpacing(cvPx(cellSpacing));
    for (const Column& c : columns)
        heads->addWidget(new ColumnHead(QString::fromUtf8(c.head), c.width, c.alignment));
    table->content()->addLayout(heads);
    stack_ = new RowStack(4);
    rows_ = std::make_unique<KeyedRows<RuleRow>>(stack_);
    // A row's height follows the lines under its cells: the pending-block
    // notice and the note, which wrap.
    heights_ = new WrappingHeights<RuleRow>(
        stack_, [this] { return new RuleRow(*this, model_, stack_); }, [this] { refresh_.schedule(); });
    stack_->setRowHeights([this](qsizetype i) {
        const Rule& rule = shownRules_[i];
        return heights_->height((rule.action == RuleAction::block ? u'b' : u'-') + rule.note,
                                [&rule](RuleRow* probe) { probe->setRule(rule); });
    });
    table->content()->addWidget(stack_);
    empty_ = cvPlainLabel(emptyMessage, cvFont(12), colors.dim());
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(pad, pad, pad, pad);
    table->content()->addWidget(empty_);
    column->addWidget(table);

    auto* testerPanel = new CVPanel(18, 14);
    tester_ = new RuleTester(store_);
    testerPanel->content()->addWidget(tester_);
    column->addWidget(testerPanel);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new ScrollIf(content);
    stack_->windowIn(scroller->scrollArea());
    layout->addWidget(scroller);

    refresh_.observe(&store_, &VellStore::rulesChanged);
    refresh();
}

RulesView::~RulesView() = default;

QWidget* RulesView::rowFor(qint64 id) const
{
    return rows_->row(QString::number(id));
}

void RulesView::confirmDelete(const Rule& rule)
{
    const AppModel::Confirmation question{QStringLiteral("Delete this rule?"), rule.summary(), QStringLiteral("Delete"),
                                          QStringLiteral("Cancel")};
    if (AppModel::confirm && AppModel::confirm(question))
        model_.deleteRule(rule);
}

void RulesView::refresh()
{
    // One read of the list serves the note, the table and the tester.
    const QList<Rule> rules = store_.rules();
    notePanel_->setVisible(showsNote(rules));
    empty_->setVisible(rules.isEmpty());
    // An empty stack would still take the table's spacing.
    stack_->setVisible(!rules.isEmpty());

    // Rows are kept by rule id and filled in place: a switch flipped
    // repaints its row, and the others see the rule they already show. Only
    // the rows in view exist; one scrolled in is filled then.
    QStringList keys;
    keys.reserve(rules.size());
    for (const Rule& rule : rules)
        keys.append(QString::number(rule.id));
    shownRules_ = rules;
    rows_->sync(
        keys, [this] { return new RuleRow(*this, model_, stack_); },
        [this](RuleRow* row, qsizetype i) { row->setRule(shownRules_[i]); });
    tester_->showResult(rules);
}

QWidget* ScreenViews::rules()
{
    return new RulesView;
}
