#pragma once

#include "Store/Rule.h"

#include <QFont>
#include <QWidget>

#include <optional>

// Which rule decided a live connection, in one compact cell: the action's
// symbol and title in the action's colour, with the rule's summary as its
// tooltip; a dim dash when no rule decided.
class RuleBadge : public QWidget {
    Q_OBJECT
public:
    explicit RuleBadge(const std::optional<Rule>& rule = std::nullopt, QWidget* parent = nullptr);

    // Repaints only when the rule differs from the one shown.
    void setRule(const std::optional<Rule>& rule);
    const std::optional<Rule>& rule() const { return rule_; }

    // A block rule that nothing enforces yet.
    static bool isPending(const Rule& rule);
    // "Allow", "Alert me", "Block", "Block (pending)"; "—" without a rule.
    static QString label(const std::optional<Rule>& rule);
    // The blocking-pending sentence for a pending block, else the rule's
    // summary; empty without a rule.
    static QString tooltip(const std::optional<Rule>& rule);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<Rule> rule_;
    QFont symbolFont_;
    QFont labelFont_;
    QFont dashFont_;
    double z_;
};

// A tooltip that shows `text` as it is, even when it looks like markup.
QString plainToolTip(const QString& text);
