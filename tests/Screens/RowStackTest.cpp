#include "Screens/RowStack.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A row that shows one key, as tall as its kind, with a field to focus.
class KeyRow : public QWidget {
public:
    explicit KeyRow(QWidget* parent) : QWidget(parent), field(new QLineEdit(this))
    {
        // Not focused by showing the window; a test focuses it itself.
        field->setFocusPolicy(Qt::ClickFocus);
    }
    void set(const QString& shown, int tall)
    {
        key = shown;
        tallness = tall;
        ++fills;
    }
    QSize sizeHint() const override { return QSize(120, tallness); }

    QLineEdit* field;
    QString key;
    int tallness = 0;
    int fills = 0;
};

int heightOfKind(int kind)
{
    return 20 + 13 * kind;
}

// The keys and their kinds that a list shows; `fill` and `kind` read them
// at any time, as a screen's members.
struct Model {
    QStringList keys;
    int made = 0;

    static int kindOf(qsizetype index) { return int(index % 3); }
    void sync(KeyedRows<KeyRow>& rows, RowStack* stack)
    {
        rows.sync(
            keys,
            [this, stack] {
                ++made;
                return new KeyRow(stack);
            },
            [this](KeyRow* row, qsizetype i) { row->set(keys[i], heightOfKind(kindOf(i))); });
    }
};

QStringList numbered(int count, const QString& prefix = QStringLiteral("k"))
{
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << prefix + QString::number(i);
    return keys;
}

// A windowed stack in a scroll area 200 pixels tall.
struct Windowed {
    QScrollArea area;
    QWidget* content = new QWidget;
    RowStack* stack;
    KeyedRows<KeyRow> rows;
    Model model;

    Windowed() : stack(new RowStack(4)), rows(stack)
    {
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        layout->addStretch(1);
        area.setWidgetResizable(true);
        area.setWidget(content);
        area.resize(300, 200);
        stack->windowIn(&area);
        stack->setRowKinds(Model::kindOf);
    }

    void show()
    {
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        QCoreApplication::processEvents();
    }

    void scrollTo(int value)
    {
        area.verticalScrollBar()->setValue(value);
        QCoreApplication::processEvents();
    }

    // The keys of the rows that meet the viewport, top to bottom; each row
    // checked to show its key at the key's place.
    QStringList inView() const
    {
        const int top = area.verticalScrollBar()->value();
        const int bottom = top + area.viewport()->height();
        QStringList keys;
        for (QWidget* w : stack->rows()) {
            auto* row = static_cast<KeyRow*>(w);
            const qsizetype at = model.keys.indexOf(row->key);
            EXPECT_GE(at, 0);
            EXPECT_EQ(row->y(), stack->rowTop(at)) << row->key.toStdString();
            EXPECT_EQ(row->height(), heightOfKind(Model::kindOf(at))) << row->key.toStdString();
            if (row->y() < bottom && row->y() + row->height() > top)
                keys << row->key;
        }
        return keys;
    }

    // What the view must show, worked out from the kinds alone.
    QStringList expectedInView() const
    {
        const int top = area.verticalScrollBar()->value();
        const int bottom = top + area.viewport()->height();
        QStringList keys;
        int y = 0;
        for (qsizetype i = 0; i < model.keys.size(); ++i) {
            const int h = heightOfKind(Model::kindOf(i));
            if (y < bottom && y + h > top)
                keys << model.keys[i];
            y += h + 4;
        }
        return keys;
    }
};

} // namespace

TEST(RowStack, WindowedRowsSitWhereFlatRowsWouldAndOnlyRowsNearTheViewExist)
{
    Windowed list;
    list.model.keys = numbered(1000);
    list.model.sync(list.rows, list.stack);
    list.show();

    // As tall as every row with its spacing, so the scroll bar is right.
    int total = 0;
    for (qsizetype i = 0; i < 1000; ++i)
        total += heightOfKind(Model::kindOf(i)) + (i ? 4 : 0);
    EXPECT_EQ(list.stack->sizeHint().height(), total);
    EXPECT_EQ(list.area.verticalScrollBar()->maximum(), total - list.area.viewport()->height());
    EXPECT_LT(list.stack->rows().size(), 40);
    EXPECT_EQ(list.inView(), list.expectedInView());
    EXPECT_EQ(list.inView().first(), "k0");

    for (const int at : {total / 2, total / 3 + 7, list.area.verticalScrollBar()->maximum()}) {
        list.scrollTo(at);
        EXPECT_EQ(list.inView(), list.expectedInView()) << at;
        EXPECT_LT(list.stack->rows().size(), 40);
    }
    EXPECT_EQ(list.inView().last(), "k999");
    EXPECT_TRUE(list.rows.row("k999"));
    EXPECT_FALSE(list.rows.row("k0"));
    EXPECT_LT(list.model.made, 60); // rows are recycled, not made per key

    // A sync that changes the keys keeps the place and refills what shows.
    const int kept = list.area.verticalScrollBar()->value();
    list.model.keys = numbered(1000, QStringLiteral("n"));
    list.model.sync(list.rows, list.stack);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.area.verticalScrollBar()->value(), kept);
    EXPECT_EQ(list.inView(), list.expectedInView());
    EXPECT_EQ(list.inView().last(), "n999");
}

TEST(RowStack, ARowKeepsItsKeyAcrossSyncsAndOnlyNewKeysAreFilledOnAScroll)
{
    Windowed list;
    list.model.keys = numbered(300);
    list.model.sync(list.rows, list.stack);
    list.show();
    KeyRow* second = list.rows.row("k1");
    ASSERT_TRUE(second);

    // A new key on top: the row of k1 is the same widget, one place down.
    list.model.keys.prepend("new");
    list.model.sync(list.rows, list.stack);
    EXPECT_EQ(list.rows.row("k1"), second);
    EXPECT_EQ(second->key, "k1");
    EXPECT_EQ(second->y(), list.stack->rowTop(2));
    EXPECT_EQ(list.rows.keys(), list.model.keys);

    // Scrolling a little fills only the rows that come into view.
    const int before = second->fills;
    const QStringList shownBefore = list.inView();
    list.scrollTo(120);
    ASSERT_EQ(list.rows.row("k1"), second);
    EXPECT_EQ(second->fills, before);
    EXPECT_EQ(list.inView(), list.expectedInView());
    EXPECT_NE(list.inView().last(), shownBefore.last()); // rows came in below
}

TEST(RowStack, TheRowHoldingTheFocusStaysWhileItsKeyDoes)
{
    Windowed list;
    list.model.keys = numbered(500);
    list.model.sync(list.rows, list.stack);
    list.show();
    list.area.activateWindow();
    KeyRow* row = list.rows.row("k2");
    ASSERT_TRUE(row);
    row->field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->field->hasFocus(); }));

    list.scrollTo(list.area.verticalScrollBar()->maximum());
    EXPECT_EQ(list.rows.row("k2"), row);
    EXPECT_TRUE(row->field->hasFocus());
    list.model.sync(list.rows, list.stack);
    EXPECT_EQ(list.rows.row("k2"), row);
    EXPECT_TRUE(row->field->hasFocus());
    EXPECT_EQ(row->y(), list.stack->rowTop(2));

    // Its key gone, the row goes too.
    list.model.keys.removeAt(2);
    list.model.sync(list.rows, list.stack);
    EXPECT_FALSE(list.rows.row("k2"));
}

TEST(RowStack, WithoutAScrollAreaEveryRowExistsAsTallAsItAsks)
{
    QWidget page;
    auto* stack = new RowStack(4, &page);
    stack->windowIn(nullptr);
    KeyedRows<KeyRow> rows(stack);
    Model model;
    model.keys = numbered(50);
    model.sync(rows, stack);
    ASSERT_EQ(rows.inOrder().size(), 50);
    int y = 0;
    for (qsizetype i = 0; i < 50; ++i) {
        KeyRow* row = rows.inOrder()[i];
        EXPECT_EQ(row->key, model.keys[i]);
        EXPECT_EQ(row->y(), y);
        y += heightOfKind(Model::kindOf(i)) + 4;
    }
    EXPECT_EQ(stack->sizeHint().height(), y - 4);
}

// Scrolled to the end of a long list, the list narrows to a few keys (a
// search): the view comes back to the top and shows them all; grown again,
// the rows are there at once.
TEST(RowStack, ANarrowedListScrolledFarDownShowsItsRows)
{
    Windowed list;
    list.model.keys = numbered(600);
    list.model.sync(list.rows, list.stack);
    list.show();
    list.scrollTo(list.area.verticalScrollBar()->maximum());
    list.model.keys = numbered(3, QStringLiteral("few"));
    list.model.sync(list.rows, list.stack);
    // Made at once, though the scroll area settles on later turns.
    for (const QString& key : list.model.keys)
        EXPECT_TRUE(list.rows.row(key)) << key.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.area.verticalScrollBar()->value() == 0; }));
    EXPECT_EQ(list.inView(), QStringList({"few0", "few1", "few2"}));

    list.model.keys = numbered(600);
    list.model.sync(list.rows, list.stack);
    EXPECT_EQ(list.inView(), list.expectedInView());
    QCoreApplication::processEvents();
    EXPECT_EQ(list.inView(), list.expectedInView());
    EXPECT_EQ(list.inView().first(), "k0");
}
