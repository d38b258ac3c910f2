#pragma once

#include "Screens/RowStack.h"

#include <QEvent>
#include <QHash>
#include <QLayout>
#include <QString>
#include <QWidget>

#include <functional>

// Rows of a RowStack whose height follows their width: text that wraps (a
// rule's note, an alert's detail). A layout would give such a row its height
// for the width it gets; the stack asks rows for their size hint, so the row
// answers with its height at the stack's width.
template <class Base>
class WrappingRow : public Base {
public:
    using Base::Base;

    QSize sizeHint() const override
    {
        QSize hint = Base::sizeHint();
        const QWidget* stack = this->parentWidget();
        if (stack && stack->width() > 0 && this->hasHeightForWidth()) {
            if (const int height = this->heightForWidth(stack->width()); height >= 0)
                hint.setHeight(height);
        }
        return hint;
    }
};

// The heights of a windowed stack's rows, worked out without a widget per
// row: one hidden probe row is filled with a row's data and measured as the
// rows are, once per shape (a text naming what decides the height: the
// texts that wrap, the lines a row shows). The heights are forgotten when
// the stack's width changes; the caller then syncs again (`widthChanged`).
template <class Row>
class WrappingHeights : public QObject {
public:
    WrappingHeights(RowStack* stack, std::function<Row*()> make, std::function<void()> widthChanged)
        : QObject(stack), stack_(stack), make_(std::move(make)), widthChanged_(std::move(widthChanged))
    {
        stack->installEventFilter(this);
    }

    // The height of a row of this shape; `fill(probe)` fills the probe with
    // such a row's data when the shape is new at this width.
    template <class Fill>
    int height(const QString& shape, Fill fill)
    {
        if (stack_->width() != width_) {
            heights_.clear();
            width_ = stack_->width();
        }
        const auto known = heights_.constFind(shape);
        if (known != heights_.constEnd())
            return *known;
        if (!probe_) {
            probe_ = make_();
            probe_->hide();
        }
        fill(probe_);
        // Hidden, the probe is never laid out: sizes it worked out for the
        // data it held before are dropped by hand.
        for (QWidget* child : probe_->template findChildren<QWidget*>())
            child->updateGeometry();
        for (QLayout* layout : probe_->template findChildren<QLayout*>())
            layout->invalidate();
        const int h = probe_->sizeHint().height();
        heights_.insert(shape, h);
        return h;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == stack_ && event->type() == QEvent::Resize && stack_->width() != width_ && width_ >= 0)
            widthChanged_();
        return QObject::eventFilter(watched, event);
    }

private:
    RowStack* stack_;
    std::function<Row*()> make_;
    std::function<void()> widthChanged_;
    Row* probe_ = nullptr;
    QHash<QString, int> heights_;
    int width_ = -1;
};
