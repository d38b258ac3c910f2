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

// Rows kept by a key (a flow id, an app key): a refresh fills the row that
// already shows a key in place, gives a new key a row that another key left
// (rows are made only when more are needed than ever before), and lays the
// rows out in the order of the keys. A row therefore learns its key from what
// it is filled with, never from when it was made.
template <class Row>
class KeyedRows {
public:
    explicit KeyedRows(RowStack* stack) : stack_(stack) {}

    // `make()` builds a row as a child of the stack; `fill(row, index)`
    // brings each row up to date with the key at `index`.
    template <class Make, class Fill>
    void sync(const QStringList& keys, Make make, Fill fill)
    {
        QHash<QString, Row*> kept;
        kept.reserve(keys.size());
        for (const QString& key : keys) {
            if (Row* row = rows_.take(key))
                kept.insert(key, row);
        }
        for (Row* left : std::as_const(rows_))
            spare_.append(left);
        QList<QWidget*> order;
        order.reserve(keys.size());
        for (qsizetype i = 0; i < keys.size(); ++i) {
            Row*& row = kept[keys[i]];
            if (!row)
                row = spare_.isEmpty() ? make() : spare_.takeLast();
            fill(row, i);
            order.append(row);
        }
        rows_ = std::move(kept);
        stack_->setRows(order);
    }

    Row* row(const QString& key) const { return rows_.value(key); }
    qsizetype count() const { return rows_.size(); }
    // The rows shown, top to bottom.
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
    QHash<QString, Row*> rows_;
    QList<Row*> spare_;  // hidden, waiting for a key
};
