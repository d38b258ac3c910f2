#pragma once

#include "Store/StoreRecords.h"

#include <QFont>
#include <QList>
#include <QWidget>

#include <optional>

class GlassRow;
class QLabel;
class QVBoxLayout;

// The History screen's table: column heads, then one glass row per history
// row, with the empty text or the note about rows not shown.
namespace HistoryColumns {

struct Column {
    QString title;
    std::optional<double> width;  // none: the remaining width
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

    // Shows the first `shown` rows; `total` (rows.size()) decides the note.
    void setRows(const QList<ConnRecord>& rows, int shown);

    // What the table shows, for tests.
    int rowCount() const { return visible_; }
    const HistoryCells* cells(int row) const;
    QLabel* emptyLabel() const { return empty_; }
    QLabel* noteLabel() const { return note_; }

private:
    QVBoxLayout* rowsLayout_ = nullptr;
    // Rows are kept and refilled: a search keystroke changes texts, it does
    // not make 600 new rows.
    QList<GlassRow*> rows_;
    QList<HistoryCells*> cells_;
    int visible_ = 0;
    QLabel* empty_ = nullptr;
    QLabel* note_ = nullptr;
};
