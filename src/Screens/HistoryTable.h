#pragma once

#include "Store/StoreRecords.h"

#include <QFont>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class GlassRow;
class HistoryRow;
class QLabel;
class QScrollArea;
class RowStack;
template <class Row>
class KeyedRows;

// The History screen's table: column heads, then one glass row per history
// row, with the empty text or the note about rows not shown.
namespace HistoryColumns {

struct Column {
    QString title;
    std::optional<double> width; // none: the remaining width
    Qt::Alignment alignment;
};
// "Last seen", "App", "Destination", "Proto", "↓ In", "↑ Out", "Seen".
const QList<Column>& all();
// Between cells, and the room at either end of the heads.
inline constexpr double spacing = 8;
inline constexpr double inset = 12;

} // namespace HistoryColumns

// The cells of one history row, painted: their widths repeat the heads'.
class HistoryCells : public QWidget {
    Q_OBJECT
public:
    explicit HistoryCells(QWidget* parent = nullptr);
    void setRecord(const ConnRecord& record);
    const ConnRecord& record() const { return record_; }
    // The address under the destination, shown only when a host name is.
    bool showsAddress() const { return !record_.host.isEmpty(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ConnRecord record_;
    QFont timeFont_, appFont_, destFont_, ipFont_, monoFont_;
    double z_;
};

class HistoryTable : public QWidget {
    Q_OBJECT
public:
    explicit HistoryTable(QWidget* parent = nullptr);
    ~HistoryTable() override;

    // Only the rows in `area`'s view exist (see RowStack::windowIn); call it
    // before the first setRows.
    void windowIn(QScrollArea* area);

    // Shows the first `shown` rows; `total` (rows.size()) decides the note.
    void setRows(const QList<ConnRecord>& rows, int shown);
    // No rows and no text, as before the first answer.
    void forget();

    // What the table shows, for tests: the history rows in order, and the
    // cells of a row that exists (windowed: in view), else null.
    int rowCount() const { return visible_; }
    const ConnRecord& record(int row) const { return records_[row]; }
    const HistoryCells* cells(int row) const;
    QLabel* emptyLabel() const { return empty_; }
    QLabel* noteLabel() const { return note_; }

    // The row showing the history row with this id, or null.
    const HistoryCells* cellsFor(qint64 id) const;

private:
    RowStack* stack_ = nullptr;
    // Rows are kept by history row id and refilled: a search keystroke
    // changes texts, it does not make 600 new rows, and a row that stays in
    // the answer is not touched.
    std::unique_ptr<KeyedRows<HistoryRow>> rows_;
    // What the rows show: a windowed row is filled when it scrolls into view.
    QList<ConnRecord> records_;
    int visible_ = 0;
    QLabel* empty_ = nullptr;
    QLabel* note_ = nullptr;
};
