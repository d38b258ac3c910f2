#pragma once

#include "Look/ScrollIf.h"
#include "Screens/RowStack.h"
#include "Screens/RowTable.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>

#include <algorithm>
#include <utility>

// What a windowed table shows, for screens whose lists hold more rows than
// fit: the rows that meet the view, and what the keys say should be there.
namespace WindowedList {

inline QScrollBar* bar(const RowTable& table)
{
    return table.scroller()->scrollArea()->verticalScrollBar();
}

// The keys of the rows that meet the table's view, top to bottom.
template <class Row, class KeyOf>
QStringList keysInView(const RowTable& table, const QList<Row*>& rows, KeyOf keyOf)
{
    QWidget* viewport = table.scroller()->scrollArea()->viewport();
    QList<std::pair<int, QString>> seen;
    for (Row* row : rows) {
        const QRect at(row->mapTo(viewport, QPoint(0, 0)), row->size());
        if (row->isVisibleTo(viewport) && at.intersects(viewport->rect()))
            seen.append({at.y(), keyOf(row)});
    }
    std::sort(seen.begin(), seen.end());
    QStringList keys;
    for (const auto& [y, key] : seen)
        keys << key;
    return keys;
}

// The keys that belong in the view: every row as tall as `rowHeight`, 4
// points apart from the top of the list, as laid out without windowing.
inline QStringList expectedInView(const RowTable& table, const QStringList& keys, int rowHeight)
{
    QWidget* viewport = table.scroller()->scrollArea()->viewport();
    const int top = -table.stack()->mapTo(viewport, QPoint(0, 0)).y();
    const int bottom = top + viewport->height();
    QStringList out;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const int y = int(i) * (rowHeight + 4);
        if (y < bottom && y + rowHeight > top)
            out << keys[i];
    }
    return out;
}

} // namespace WindowedList
