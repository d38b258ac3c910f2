#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

// The rows of a table, one under another, each as wide as the stack and as
// tall as it asks, `spacing` points apart. A refresh hands it the rows in
// their new order; rows only move, so nothing is rebuilt, and a row keeps its
// pressed state, focus and everything else it holds.
class RowStack : public QWidget {
    Q_OBJECT
public:
    explicit RowStack(double spacing, QWidget* parent = nullptr);

    // Shows exactly these rows (children of the stack), top to bottom; other
    // children are hidden.
    void setRows(const QList<QWidget*>& rows);
    const QList<QWidget*>& rows() const { return rows_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QList<QWidget*> rows_;
    int spacing_;
    QSize hint_;
};

// Rows kept by a key (a flow id, an app key): a refresh makes rows only for
// new keys, deletes those of keys that went away, and fills every row in
// place, in the order of the keys.
template <class Row>
class KeyedRows {
public:
    explicit KeyedRows(RowStack* stack) : stack_(stack) {}

    // `make(key)` builds the row of a new key as a child of the stack;
    // `fill(row, index)` brings each row up to date.
    template <class Make, class Fill>
    void sync(const QStringList& keys, Make make, Fill fill)
    {
        QHash<QString, Row*> kept;
        kept.reserve(keys.size());
        QList<QWidget*> order;
        order.reserve(keys.size());
        for (qsizetype i = 0; i < keys.size(); ++i) {
            Row* row = rows_.take(keys[i]);
            if (!row)
                row = make(keys[i]);
            fill(row, i);
            kept.insert(keys[i], row);
            order.append(row);
        }
        stack_->setRows(order);
        for (Row* gone : std::as_const(rows_))
            delete gone;
        rows_ = std::move(kept);
    }

    Row* row(const QString& key) const { return rows_.value(key); }
    qsizetype count() const { return rows_.size(); }

private:
    RowStack* stack_;
    QHash<QString, Row*> rows_;
};
