#include "Screens/RowStack.h"

#include "Kit/Zoom.h"

#include <QEvent>
#include <QSet>

RowStack::RowStack(double spacing, QWidget* parent) : QWidget(parent), spacing_(cvPx(spacing))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void RowStack::setRows(const QList<QWidget*>& rows)
{
    const QSet<QWidget*> shown(rows.begin(), rows.end());
    for (QWidget* old : std::as_const(rows_)) {
        if (!shown.contains(old))
            old->hide();
    }
    rows_ = rows;
    place();
}

QSize RowStack::sizeHint() const
{
    return hint_;
}

QSize RowStack::minimumSizeHint() const
{
    return QSize(0, hint_.height());
}

bool RowStack::event(QEvent* event)
{
    // A row asked for another size.
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

void RowStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void RowStack::place()
{
    int y = 0;
    int widest = 0;
    for (QWidget* row : std::as_const(rows_)) {
        const QSize hint = row->sizeHint();
        widest = std::max(widest, hint.width());
        if (y > 0)
            y += spacing_;
        row->setGeometry(0, y, width(), hint.height());
        if (row->isHidden())
            row->show();
        y += hint.height();
    }
    const QSize hint(widest, y);
    if (hint != hint_) {
        hint_ = hint;
        updateGeometry();
    }
}
