/*
 * Wraps content in a frameless scroll area whose background shows through, or places it directly
 * when snapshot mode is on. The choice is made once, in the constructor.
 */
#include "Look/ScrollIf.h"

#include "Kit/Controls.h"
#include "Look/VellRender.h"

#include <QScrollArea>
#include <QVBoxLayout>

ScrollIf::ScrollIf(QWidget* content, Qt::Orientations axes, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // In snapshot mode there is no scroll area, so the content takes its full laid-out size and
    // scrollArea() returns null.
    if (VellRender::snapshotMode()) {
        layout->addWidget(content);
        return;
    }
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A resizable widget is stretched to the viewport, so vertical scrolling never needs a
    // horizontal bar.
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    // An axis not passed in axes never shows a scroll bar.
    scroll_->setHorizontalScrollBarPolicy(axes & Qt::Horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(axes & Qt::Vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(content);
    // After setWidget, which turns the content's background filling on: the
    // window's background shows through.
    content->setAutoFillBackground(false);
    cvQuietScrollBars(scroll_);
    layout->addWidget(scroll_);
}
