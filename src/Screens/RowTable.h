#pragma once

#include "Kit/Panel.h"

#include <QList>
#include <QString>

#include <optional>

class QHBoxLayout;
class QLabel;
class RowStack;
class ScrollIf;

// A table on a panel: column heads over the rows, the rows scrolled (laid
// out flat while pictures are drawn), and a text in place of the rows while
// there are none. The stack is windowed in the scroll area: only the rows in
// view exist (see KeyedRows for what that asks of a refresh). Rows lay their cells out 8 points apart, in the widths of
// the heads.
class RowTable : public CVPanel {
    Q_OBJECT
public:
    static constexpr double cellSpacing = 8;

    struct Column {
        QString title;
        std::optional<double> width; // none: the column takes the room left
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    explicit RowTable(const QList<Column>& columns, QWidget* parent = nullptr);

    RowStack* stack() const { return stack_; }
    ScrollIf* scroller() const { return scroller_; }
    QLabel* emptyLabel() const { return empty_; }
    // Shows `text` in place of the rows; none hides it.
    void setEmptyText(const std::optional<QString>& text);

    // A cell of a row, `width` points wide, for the caller to lay out.
    static QWidget* fixedCell(double width, QWidget* parent);
    // Lays `on` out as a line of pieces `spacing` points apart, edge to edge
    // (a row's cells take the table's cell spacing).
    static QHBoxLayout* line(QWidget* on, double spacing = cellSpacing);

private:
    RowStack* stack_;
    QLabel* empty_;
    ScrollIf* scroller_;
};
