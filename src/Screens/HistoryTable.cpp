/*
 * Builds the History screen's table: column heads laid out from HistoryColumns::all, a RowStack of
 * glass rows whose HistoryCells each paint one ConnRecord at the same widths, and two dim labels
 * for the empty text and the note. setRows trims the records to the shown count and keys each one
 * by its id. KeyedRows then keeps or makes a row per key and fills it through setRecord. records_
 * is what both the fill callback and the row-kind callback index, so it is assigned before the
 * sync reads it.
 */
#include "Screens/HistoryTable.h"

#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Zoom.h"
#include "Look/ColumnHead.h"
#include "Look/GlassRow.h"
#include "Look/VellColors.h"
#include "Screens/HistoryPlan.h"
#include "Screens/RowStack.h"
#include "Store/Fmt.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

// Built on the first call and returned by reference. Destination has no width, so it takes what
// the fixed columns leave, both as a head with stretch 1 and as the painted flexible cell.
const QList<HistoryColumns::Column>& HistoryColumns::all()
{
    static const QList<Column> columns{
        {QStringLiteral("Last seen"), 130, Qt::AlignLeft},
        {QStringLiteral("App"), 170, Qt::AlignLeft},
        {QStringLiteral("Destination"), std::nullopt, Qt::AlignLeft},
        {QStringLiteral("Proto"), 50, Qt::AlignLeft},
        {QString::fromUtf8("\u2193 In"), 80, Qt::AlignRight},
        {QString::fromUtf8("\u2191 Out"), 80, Qt::AlignRight},
        {QStringLiteral("Seen"), 50, Qt::AlignRight},
    };
    return columns;
}

namespace {

// Vertical room, before zoom, between the destination line and the address line under it. sizeHint
// and paintEvent both scale it by z_, so the row height and the drawn lines agree.
constexpr double addressGap = 1;

// A dim line with room on every side (the label's margin: polishing a label
// resets its contents margins).
QLabel* dimLine(const QString& text, double size, double padding, QWidget* parent)
{
    QLabel* label = cvPlainLabel(text, cvFont(size), VellColors().dim(), parent);
    label->setMargin(cvPx(padding));
    return label;
}

} // namespace

// Fonts and the zoom factor are taken once, and z_ scales every width and gap below. The fixed
// vertical policy holds the row at sizeHint's height while it widens with the table.
HistoryCells::HistoryCells(QWidget* parent)
    : QWidget(parent), timeFont_(cvFont(11)), appFont_(cvFont(12, QFont::DemiBold)), destFont_(cvFont(12)),
      ipFont_(cvMono(10)), monoFont_(cvMono(10.5)), z_(CVZoom::scale())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HistoryCells::setRecord(const ConnRecord& record)
{
    // An unchanged record neither lays out nor repaints, so refilling a row that stayed in the
    // answer costs only a comparison.
    if (record == record_)
        return;
    // Only a switch between having a host and not changes the height (one line or two), so only
    // then is the layout told; any other change just repaints.
    const bool lines = record.host.isEmpty() != record_.host.isEmpty();
    record_ = record;
    if (lines)
        updateGeometry();
    update();
}

QSize HistoryCells::sizeHint() const
{
    // One line is the taller of the app and destination fonts. With an address the row is two
    // lines instead: destination, the gap, then the address.
    double h = std::max(QFontMetricsF(appFont_).height(), QFontMetricsF(destFont_).height());
    if (showsAddress())
        h = QFontMetricsF(destFont_).height() + addressGap * z_ + QFontMetricsF(ipFont_).height();
    double w = 0;
    for (const HistoryColumns::Column& c : HistoryColumns::all())
        w += c.width.value_or(120) * z_ + HistoryColumns::spacing * z_;
    return QSize(int(w), int(std::ceil(h)));
}

void HistoryCells::paintEvent(QPaintEvent*)
{
    const VellColors pal;
    QPainter p(this);
    const QList<HistoryColumns::Column>& columns = HistoryColumns::all();
    // Destination counts 0 here. At zoom 1 the fixed columns sum to 560, and the six gaps between
    // seven columns add 48, so a 1000-wide row leaves 392 for the destination; it never goes below
    // zero.
    double fixed = 0;
    for (const HistoryColumns::Column& c : columns)
        fixed += c.width.value_or(0) * z_;
    const double gap = HistoryColumns::spacing * z_;
    const double flexible = std::max(0.0, width() - fixed - gap * double(columns.size() - 1));
    const double h = height();

    double x = 0;
    // Draws one cell at x, elided to its width and centred vertically, then moves x past it and
    // one gap. Cells must be drawn in column order because they share x.
    const auto cell = [&](int column, const QString& text, const QFont& font, const QColor& color) {
        const double w = columns[column].width ? *columns[column].width * z_ : flexible;
        const QFontMetricsF m(font);
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRectF(x, 0, w, h), int(columns[column].alignment | Qt::AlignVCenter),
                   m.elidedText(text, Qt::ElideRight, w));
        x += w + gap;
    };
    const ConnRecord& r = record_;
    cell(0, Fmt::dateTime(r.lastSeen), timeFont_, pal.dim());
    cell(1, r.appName, appFont_, pal.text());
    // With a host, the flexible column holds two stacked lines centred together: the remote text,
    // then the IP dimmer and in mono. x is advanced by hand because cell() is not called for this
    // column.
    if (showsAddress()) {
        const QFontMetricsF dm(destFont_), im(ipFont_);
        const double top = (h - dm.height() - addressGap * z_ - im.height()) / 2;
        p.setFont(destFont_);
        p.setPen(pal.text());
        p.drawText(QRectF(x, top, flexible, dm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   dm.elidedText(r.remoteText(), Qt::ElideRight, flexible));
        p.setFont(ipFont_);
        p.setPen(pal.dim());
        p.drawText(QRectF(x, top + dm.height() + addressGap * z_, flexible, im.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, im.elidedText(r.remoteIP, Qt::ElideRight, flexible));
        x += flexible + gap;
    } else {
        cell(2, r.remoteText(), destFont_, pal.text());
    }
    cell(3, r.proto.toUpper(), monoFont_, pal.dim());
    cell(4, Fmt::bytes(r.bytesIn), monoFont_, pal.incoming());
    cell(5, Fmt::bytes(r.bytesOut), monoFont_, pal.outgoing());
    cell(6, QString::number(r.seenCount), monoFont_, pal.dim());
}

// A glass row around the painted cells.
class HistoryRow : public GlassRow {
public:
    // The row owns a new HistoryCells as its content. cells() casts it back, relying on content()
    // returning that widget.
    explicit HistoryRow(QWidget* parent) : GlassRow(new HistoryCells, false, parent) {}
    HistoryCells* cells() const { return static_cast<HistoryCells*>(content()); }
};

// Heads, rows, empty text and note sit in one column. The heads use the cells' inset and spacing
// so their edges line up with the painted cells.
HistoryTable::HistoryTable(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(cvPx(4));

    auto* heads = new QHBoxLayout;
    heads->setContentsMargins(cvPx(HistoryColumns::inset), 0, cvPx(HistoryColumns::inset), 0);
    heads->setSpacing(cvPx(HistoryColumns::spacing));
    for (const HistoryColumns::Column& c : HistoryColumns::all())
        heads->addWidget(new ColumnHead(c.title, c.width, c.alignment, this), c.width ? 0 : 1);
    column->addLayout(heads);

    stack_ = new RowStack(4, this);
    // An empty stack would still take the column's spacing.
    stack_->hide();
    rows_ = std::make_unique<KeyedRows<HistoryRow>>(stack_);
    // A row with a host name has the address under it.
    stack_->setRowKinds([this](qsizetype i) { return records_[i].host.isEmpty() ? 0 : 1; });
    column->addWidget(stack_);

    empty_ = dimLine(HistoryPlan::noRows, 12, 20, this);
    empty_->hide(); // until rows are given: "no rows" is an answer, not a wait
    column->addWidget(empty_);
    note_ = dimLine({}, 11, 8, this);
    note_->hide();
    column->addWidget(note_);
}

HistoryTable::~HistoryTable() = default;

void HistoryTable::windowIn(QScrollArea* area)
{
    stack_->windowIn(area);
}

const HistoryCells* HistoryTable::cells(int row) const
{
    // Rows past the shown count are null. Otherwise the lookup uses the record's id, the key rows
    // are kept under; a windowed row out of view has no widget and also gives null.
    if (row < 0 || row >= visible_)
        return nullptr;
    const HistoryRow* shown = rows_->row(QString::number(records_[row].id));
    return shown ? shown->cells() : nullptr;
}

const HistoryCells* HistoryTable::cellsFor(qint64 id) const
{
    const HistoryRow* row = rows_->row(QString::number(id));
    return row ? row->cells() : nullptr;
}

void HistoryTable::forget()
{
    // setRows with no rows would show the empty text, so hiding it afterwards leaves the table
    // blank.
    setRows({}, 0);
    empty_->hide();
}

void HistoryTable::setRows(const QList<ConnRecord>& rows, int shown)
{
    // shown caps the rows that get widgets. For example, 500 rows with shown 200 keep 200 in
    // records_, while the empty text and the note still go by all 500.
    const qsizetype count = std::min<qsizetype>(rows.size(), shown);
    records_ = rows.mid(0, count);
    QStringList keys;
    keys.reserve(count);
    for (const ConnRecord& record : std::as_const(records_))
        keys.append(QString::number(record.id));
    // Keys are the record ids as text, in order. A row whose key is kept is refilled, and a new
    // key gets a HistoryRow made in the stack.
    rows_->sync(
        keys, [this] { return new HistoryRow(stack_); },
        [this](HistoryRow* row, qsizetype i) { row->cells()->setRecord(records_[i]); });
    visible_ = int(count);
    stack_->setVisible(count > 0);

    // This depends on the rows given, not the rows shown: with rows present and shown 0, the table
    // shows neither rows nor the empty text.
    empty_->setVisible(rows.isEmpty());
    const std::optional<QString> note = HistoryPlan::capNote(rows.size());
    note_->setText(note.value_or(QString()));
    note_->setVisible(note.has_value());
}
