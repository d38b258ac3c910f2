#include "Screens/RowStack.h"

#include "Kit/Zoom.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

namespace {

// Room kept in rows above and below the view, so a small scroll shows rows
// that are ready; and the view's height assumed before the list is first
// shown (its viewport has no size of its own yet).
constexpr double windowMargin = 160;
constexpr double unshownViewHeight = 1000;

} // namespace

RowStack::RowStack(double spacing, QWidget* parent)
    : QWidget(parent), spacing_(cvPx(spacing)), margin_(cvPx(windowMargin)), unshownHeight_(cvPx(unshownViewHeight))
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

void RowStack::windowIn(QScrollArea* area)
{
    if (viewport_ || !area)
        return;
    // Only the viewport (a plain widget) is kept: while the scroll area is
    // being destroyed it is no longer a scroll area, but its viewport and
    // this stack still get events.
    viewport_ = area->viewport();
    viewport_->installEventFilter(this);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { applyWindow(false); });
}

void RowStack::setRowKinds(std::function<int(qsizetype index)> kind)
{
    kind_ = std::move(kind);
}

void RowStack::setRowHeights(std::function<int(qsizetype index)> height)
{
    height_ = std::move(height);
}

void RowStack::syncKeys(const QStringList& keys, std::function<QWidget*()> make,
                        std::function<void(QWidget*, qsizetype)> fill)
{
    keys_ = keys;
    if (isWindowed()) {
        make_ = std::move(make);
        fill_ = std::move(fill);
        measure();
        applyWindow(true);
        return;
    }
    // Flat: every key gets its row now; the callbacks are not kept (they may
    // refer to the caller's refresh).
    QHash<QString, QWidget*> kept;
    kept.reserve(keys.size());
    for (const QString& key : keys) {
        if (QWidget* row = shown_.take(key))
            kept.insert(key, row);
    }
    for (QWidget* left : std::as_const(shown_))
        spare_.append(left);
    QList<QWidget*> order;
    order.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QWidget*& row = kept[keys[i]];
        if (!row)
            row = spare_.isEmpty() ? make() : spare_.takeLast();
        fill(row, i);
        order.append(row);
    }
    shown_ = std::move(kept);
    setRows(order);
}

int RowStack::rowTop(qsizetype index) const
{
    if (isWindowed())
        return index >= 0 && index < qsizetype(tops_.size()) - 1 ? tops_[size_t(index)] : -1;
    return index >= 0 && index < rows_.size() ? rows_[index]->y() : -1;
}

// Where every row goes: each kind measured once, on a row that is filled
// with the first key of that kind and then waits among the spare rows.
void RowStack::measure()
{
    const qsizetype n = keys_.size();
    tops_.assign(size_t(n) + 1, 0);
    int y = 0;
    for (qsizetype i = 0; i < n; ++i) {
        tops_[size_t(i)] = y;
        int height = 0;
        if (height_) {
            height = height_(i);
        } else {
            const int kind = kind_ ? kind_(i) : 0;
            const auto known = kindHeight_.constFind(kind);
            if (known != kindHeight_.constEnd()) {
                height = *known;
            } else {
                if (spare_.isEmpty()) {
                    QWidget* made = make_();
                    made->hide();
                    spare_.append(made);
                }
                QWidget* probe = spare_.last();
                fill_(probe, i);
                const QSize hint = probe->sizeHint();
                height = hint.height();
                widest_ = std::max(widest_, hint.width());
                kindHeight_.insert(kind, height);
            }
        }
        y += height + spacing_;
    }
    tops_[size_t(n)] = y;
}

std::pair<qsizetype, qsizetype> RowStack::window() const
{
    const qsizetype n = keys_.size();
    QWidget* viewport = viewport_;
    if (!viewport || !viewport->isAncestorOf(this))
        return {0, n};
    const int height = viewport->isVisible() ? viewport->height() : std::max(viewport->height(), unshownHeight_);
    // A list that just became shorter than the place scrolled to is scrolled
    // back once the layout settles: make the rows it will show then.
    const int total = n ? tops_[size_t(n)] - spacing_ : 0;
    const int top = std::min(-mapTo(viewport, QPoint(0, 0)).y(), std::max(0, total - height));
    const int low = top - margin_;
    const int high = top + height + margin_;
    const auto begin = tops_.begin();
    const auto end = tops_.begin() + n;
    // The first row whose next row starts below `low`, up to the first row
    // that starts at or below `high`.
    const qsizetype first = std::max<qsizetype>(0, (std::upper_bound(begin, end, low) - begin) - 1);
    const qsizetype last = std::lower_bound(begin, end, high) - begin;
    return {std::min(first, last), last};
}

void RowStack::applyWindow(bool refill)
{
    if (!isWindowed() || busy_ || !fill_)
        return;
    const auto [first, last] = window();
    if (!refill && std::pair(first, last) == window_)
        return;
    busy_ = true;

    // The row holding the keyboard focus stays while its key does.
    qsizetype pinned = -1;
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
        for (auto it = shown_.cbegin(); it != shown_.cend(); ++it) {
            if (it.value()->isAncestorOf(focus)) {
                const qsizetype at = keys_.indexOf(it.key());
                if (at >= 0 && (at < first || at >= last))
                    pinned = at;
                break;
            }
        }
    }
    QList<qsizetype> indexes;
    indexes.reserve(last - first + 1);
    if (pinned >= 0 && pinned < first)
        indexes.append(pinned);
    for (qsizetype i = first; i < last; ++i)
        indexes.append(i);
    if (pinned >= last)
        indexes.append(pinned);

    QHash<QString, QWidget*> kept;
    kept.reserve(indexes.size());
    for (const qsizetype i : std::as_const(indexes)) {
        if (QWidget* row = shown_.take(keys_[i]))
            kept.insert(keys_[i], row);
    }
    QList<QWidget*> leaving;
    for (QWidget* left : std::as_const(shown_)) {
        spare_.append(left);
        leaving.append(left);
    }
    QList<QWidget*> order;
    order.reserve(indexes.size());
    const int w = width();
    for (const qsizetype i : std::as_const(indexes)) {
        QWidget*& row = kept[keys_[i]];
        const bool fresh = !row;
        if (fresh)
            row = spare_.isEmpty() ? make_() : spare_.takeLast();
        if (fresh || refill)
            fill_(row, i);
        const int top = tops_[size_t(i)];
        row->setGeometry(0, top, w, tops_[size_t(i) + 1] - top - spacing_);
        if (row->isHidden())
            row->show();
        order.append(row);
    }
    // Hidden after the new rows are shown, so a row taken back at once
    // never flickers.
    for (QWidget* left : std::as_const(leaving)) {
        if (!order.contains(left))
            left->hide();
    }
    shown_ = std::move(kept);
    rows_ = std::move(order);
    window_ = {first, last};
    const qsizetype n = keys_.size();
    setHint(QSize(widest_, n ? tops_[size_t(n)] - spacing_ : 0));
    busy_ = false;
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
    // A row asked for another size; windowed rows keep their kind's height.
    if (event->type() == QEvent::LayoutRequest && !isWindowed())
        place();
    return QWidget::event(event);
}

bool RowStack::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        applyWindow(false);
    return QWidget::eventFilter(watched, event);
}

void RowStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
    applyWindow(false);
}

void RowStack::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    applyWindow(false);
}

void RowStack::place()
{
    if (isWindowed()) {
        // Only the width changes: each row keeps its place.
        for (QWidget* row : std::as_const(rows_))
            row->setGeometry(0, row->y(), width(), row->height());
        return;
    }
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
    setHint(QSize(widest, y));
}

void RowStack::setHint(const QSize& hint)
{
    if (hint != hint_) {
        hint_ = hint;
        updateGeometry();
    }
}
