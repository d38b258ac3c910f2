#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

// The rows of a table, one under another, each as wide as the stack,
// `spacing` points apart. A refresh hands it the rows in their new order;
// rows only move, so nothing is rebuilt, and a row keeps its pressed state,
// focus and everything else it holds.
//
// Flat (the default): every row exists as a widget, as tall as it asks.
//
// Windowed (`windowIn(scrollArea)`): the stack is as tall as all its rows,
// so the scroll bar is right, but only the rows that meet the scroll area's
// viewport, and a few rows' room above and below it, exist as widgets. Rows
// that scroll out are hidden and filled again with the keys that scroll in,
// so a list of thousands costs what the rows in view cost. Rows of one kind
// are equally tall (see setRowKinds), so the stack knows where every row
// goes without making it. A row that holds the keyboard focus stays while
// its key does, wherever it is scrolled.
//
// Rows are usually handed in through KeyedRows below.
class RowStack : public QWidget {
    Q_OBJECT
public:
    explicit RowStack(double spacing, QWidget* parent = nullptr);

    // Flat use without keys: shows exactly these rows (children of the
    // stack), top to bottom; other children are hidden.
    void setRows(const QList<QWidget*>& rows);
    // The rows that exist and are shown, top to bottom: every row when flat,
    // the rows in and near the view when windowed.
    const QList<QWidget*>& rows() const { return rows_; }

    // Windows the rows in `area`'s viewport (the stack must be inside the
    // area's widget); null keeps every row, as while pictures are drawn
    // (ScrollIf::scrollArea() is null then). Call it before the first sync.
    void windowIn(QScrollArea* area);
    bool isWindowed() const { return !viewport_.isNull(); }

    // Windowed rows of varying height. `kind(index)` tells which kind of row
    // shows the key at `index` (any number: 0 plain, 1 with a note line...);
    // the first row of each kind is filled and measured (its size hint's
    // height), once for the stack's life, and every row of that kind takes
    // that height. Without kinds every row is as tall as the first one
    // measured. `kind` is asked for every index at each sync and reads what
    // the caller keeps for `fill`. A windowed row keeps its kind's height:
    // a row that later asks for another size is not laid out again.
    void setRowKinds(std::function<int(qsizetype index)> kind);
    // Or the caller knows each row's height in pixels at the stack's scale
    // (cvPx): `height(index)`. Set one of the two, before the first sync.
    void setRowHeights(std::function<int(qsizetype index)> height);

    // The engine of KeyedRows (use that): the keys shown, top to bottom.
    void syncKeys(const QStringList& keys, std::function<QWidget*()> make,
                  std::function<void(QWidget*, qsizetype)> fill);
    const QStringList& keys() const { return keys_; }
    QWidget* rowFor(const QString& key) const { return shown_.value(key); }
    // Where the row of `index` starts, in the stack (windowed; flat: the row's y).
    int rowTop(qsizetype index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void place();
    void measure();
    void follow();
    void applyWindow(bool refill);
    std::pair<qsizetype, qsizetype> window() const;
    void setHint(const QSize& hint);

    QList<QWidget*> rows_;
    int spacing_;
    int margin_;
    int unshownHeight_;
    QSize hint_;

    QPointer<QWidget> viewport_;
    QStringList keys_;
    QHash<QString, QWidget*> shown_; // key -> row that exists for it
    QList<QWidget*> spare_;          // hidden, waiting for a key
    std::function<QWidget*()> make_;
    std::function<void(QWidget*, qsizetype)> fill_;
    std::function<int(qsizetype)> kind_;
    std::function<int(qsizetype)> height_;
    QHash<int, int> kindHeight_; // measured once per kind
    std::vector<int> tops_;      // windowed: each row's top, and the end
    std::pair<qsizetype, qsizetype> window_{0, 0};
    int widest_ = 0;
    bool busy_ = false;
};

// Rows kept by a key (a flow id, an app key): a refresh fills the row that
// already shows a key in place, gives a new key a row that another key left
// (rows are made only when more are needed than ever before), and lays the
// rows out in the order of the keys. A row therefore learns its key from what
// it is filled with, never from when it was made.
//
// On a windowed stack (RowStack::windowIn) only the rows in view exist:
// `fill(row, index)` is also called later, whenever the user scrolls another
// key into view, with the index into the keys of the last sync. So `fill`
// (and a kind or height callback) must read what it shows from members of
// the caller that stay as they were at the sync until the next one (the
// filtered list, the selection, the colours), never from locals of the
// refresh. Keep the rows' click handlers asking the row for its key.
template <class Row>
class KeyedRows {
public:
    explicit KeyedRows(RowStack* stack) : stack_(stack) {}

    // `make()` builds a row as a child of the stack; `fill(row, index)`
    // brings a row up to date with the key at `index`.
    template <class Make, class Fill>
    void sync(const QStringList& keys, Make make, Fill fill)
    {
        stack_->syncKeys(
            keys, [make]() -> QWidget* { return make(); },
            [fill](QWidget* row, qsizetype index) { fill(static_cast<Row*>(row), index); });
    }

    // The row that shows `key`, if it exists (on a windowed stack: in view).
    Row* row(const QString& key) const { return static_cast<Row*>(stack_->rowFor(key)); }
    // The keys of the last sync, top to bottom, shown or scrolled away.
    const QStringList& keys() const { return stack_->keys(); }
    qsizetype count() const { return stack_->keys().size(); }
    // The rows that exist, top to bottom (on a windowed stack: those in view).
    QList<Row*> inOrder() const
    {
        QList<Row*> out;
        out.reserve(stack_->rows().size());
        for (QWidget* row : stack_->rows())
            out.append(static_cast<Row*>(row));
        return out;
    }

private:
    RowStack* stack_;
};
