/*
 * A panel with a row of column heads above a vertical scroll list. The list holds a windowed
 * RowStack of rows 4 points apart, a centred empty-state label, and a stretch. Callers fill the
 * stack and use fixedCell and line to lay out cells in each row.
 */
#include "Screens/RowTable.h"

#include "Kit/Fonts.h"
#include "Kit/Zoom.h"
#include "Look/ColumnHead.h"
#include "Look/ScrollIf.h"
#include "Look/VellColors.h"
#include "Screens/RowStack.h"
#include "Screens/ScreenParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

RowTable::RowTable(const QList<Column>& columns, QWidget* parent) : CVPanel(18, 10, parent)
{
    content()->setSpacing(cvPx(4));
    auto* heads = new QHBoxLayout;
    heads->setContentsMargins(cvPx(12), 0, cvPx(12), 0);
    heads->setSpacing(cvPx(cellSpacing));
    for (const Column& column : columns)
        heads->addWidget(new ColumnHead(column.title, column.width, column.alignment, this), column.width ? 0 : 1);
    content()->addLayout(heads);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(cvPx(4));
    stack_ = new RowStack(4, list);
    rows->addWidget(stack_);
    empty_ = ScreenParts::wrappingText({}, cvFont(12), VellColors().dim(), list);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMargin(cvPx(20));
    empty_->hide();
    rows->addWidget(empty_);
    // The stretch keeps the rows and the empty text at the top when they fill less than the view.
    rows->addStretch(1);
    scroller_ = new ScrollIf(list, Qt::Vertical, this);
    // Only the rows in view exist; flat while pictures are drawn.
    stack_->windowIn(scroller_->scrollArea());
    content()->addWidget(scroller_, 1);
}

void RowTable::setEmptyText(const std::optional<QString>& text)
{
    // The text is set only when it changed. An empty optional hides the label and keeps its last
    // text.
    if (text && empty_->text() != *text)
        empty_->setText(*text);
    empty_->setVisible(text.has_value());
}

QWidget* RowTable::fixedCell(double width, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    cell->setFixedWidth(cvPx(width));
    return cell;
}

// The layout is installed on `on`, which must not already have one.
QHBoxLayout* RowTable::line(QWidget* on, double spacing)
{
    auto* layout = new QHBoxLayout(on);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(cvPx(spacing));
    return layout;
}
