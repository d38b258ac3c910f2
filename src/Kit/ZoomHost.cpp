#include "Kit/ZoomHost.h"

#include "Kit/Zoom.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

// Where the keyboard focus is below `root`: the child widget indexes from
// there down to the focused widget. What is built the same way at every
// scale has the same path to the same control in the new content.
QList<int> pathTo(const QWidget* root, const QWidget* widget)
{
    QList<int> path;
    for (const QWidget* w = widget; w && w != root; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (!parent)
            return {};
        int index = 0;
        for (const QObject* child : parent->children()) {
            if (child == w)
                break;
            if (child->isWidgetType())
                ++index;
        }
        path.prepend(index);
    }
    return path;
}

QWidget* widgetAt(QWidget* root, const QList<int>& path)
{
    QWidget* w = root;
    for (const int index : path) {
        int i = 0;
        QWidget* next = nullptr;
        for (QObject* child : w->children()) {
            if (child->isWidgetType() && i++ == index) {
                next = static_cast<QWidget*>(child);
                break;
            }
        }
        if (!next)
            return nullptr;
        w = next;
    }
    return w;
}

// The focused widget of the old content, told so that the same widget of the
// new content can be found: its path from the content, or from the content's
// focus scope (which the new scope's key must match), and a line edit's
// cursor or selection.
struct FocusPlace {
    bool inScope = false;
    QVariant key;
    QList<int> path;
    std::optional<std::pair<int, int>> selection; // start and length, or cursor and -1
};

std::optional<FocusPlace> focusIn(QWidget* content)
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !content || !content->isAncestorOf(focused))
        return std::nullopt;
    FocusPlace place;
    QWidget* from = content;
    if (auto* keeps = dynamic_cast<CVKeepsViewState*>(content)) {
        const CVKeepsViewState::FocusScope scope = keeps->focusScope();
        if (scope.root && (scope.root == focused || scope.root->isAncestorOf(focused))) {
            place.inScope = true;
            place.key = scope.key;
            from = scope.root;
        }
    }
    place.path = pathTo(from, focused);
    if (auto* edit = qobject_cast<QLineEdit*>(focused))
        place.selection = edit->hasSelectedText() ? std::pair(edit->selectionStart(), edit->selectionLength())
                                                  : std::pair(edit->cursorPosition(), -1);
    return place;
}

void refocus(QWidget* content, const FocusPlace& place)
{
    QWidget* from = content;
    if (place.inScope) {
        auto* keeps = dynamic_cast<CVKeepsViewState*>(content);
        const CVKeepsViewState::FocusScope scope = keeps ? keeps->focusScope() : CVKeepsViewState::FocusScope();
        // Another part in view (the content changed what it shows meanwhile)
        // has no such field.
        from = scope.root && scope.key == place.key ? scope.root : nullptr;
    }
    QWidget* again = from ? widgetAt(from, place.path) : nullptr;
    if (!again || again->focusPolicy() == Qt::NoFocus)
        return;
    again->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(again); edit && place.selection) {
        if (place.selection->second < 0)
            edit->setCursorPosition(place.selection->first);
        else
            edit->setSelection(place.selection->first, place.selection->second);
    }
}

} // namespace

CVZoomHost::CVZoomHost(std::function<QWidget*()> make, QSizeF minSize, QWidget* parent)
    : QScrollArea(parent), make_(std::move(make)), minSize_(minSize), frame_(new QWidget),
      refresh_(this, [this] { zoomStored(); })
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    frame_->setObjectName(CVZoom::originID);
    auto* layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(0, 0, 0, 0);
    setWidget(frame_);
    // setWidget() turns background filling on; the window background painted
    // by the theme root must show through.
    frame_->setAutoFillBackground(false);
    refresh_.observeSetting(CVZoom::key);
    factor_ = CVZoom::value();
    build(factor_);
}

void CVZoomHost::build(double oldFactor)
{
    QVariant kept;
    if (auto* keeps = dynamic_cast<CVKeepsViewState*>(content_.data()))
        kept = keeps->viewState();
    // The field being typed in keeps the focus and its cursor, so that the
    // keys after a zoom step go on into it.
    const std::optional<FocusPlace> focus = focusIn(content_);
    CVZoom::markScaled(frame_, factor_);
    delete content_;
    {
        CVZoom::Scope scope(factor_);
        content_ = make_ ? make_() : nullptr;
    }
    if (content_)
        frame_->layout()->addWidget(content_);
    relayout();
    if (auto* keeps = dynamic_cast<CVKeepsViewState*>(content_.data()); keeps && kept.isValid()) {
        CVZoom::Scope scope(factor_);
        keeps->restoreViewState(kept, factor_ / oldFactor);
    }
    if (content_ && focus)
        refocus(content_, *focus);
}

void CVZoomHost::relayout()
{
    // Scroll bars take room from the viewport: lay out for what remains, and
    // look again, since losing that room can make the other axis overflow.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    QSizeF available = size();
    CVZoom::Layout l = CVZoom::Layout::make(available, minSize_, factor_);
    for (int pass = 0; pass < 2; ++pass) {
        const QSizeF room(size().width() - (l.scrollsY ? bar : 0), size().height() - (l.scrollsX ? bar : 0));
        if (room == available)
            break;
        available = room;
        l = CVZoom::Layout::make(available, minSize_, factor_);
    }
    logical_ = l.logical;
    setHorizontalScrollBarPolicy(l.scrollsX ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(l.scrollsY ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    frame_->setFixedSize(l.scaled.toSize());
}

void CVZoomHost::zoomStored()
{
    const double z = CVZoom::value();
    if (z == factor_)
        return;
    const double old = factor_;
    factor_ = z;
    build(old);
    scrollHome();
}

void CVZoomHost::scrollHome()
{
    const auto home = [this] {
        horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
        verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    };
    home();
    // Parented to the host, so none fires after a rebuild destroyed it.
    for (int ms : {0, 150, 400, 900, 1600})
        QTimer::singleShot(ms, this, home);
}

void CVZoomHost::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
    scrollHome();
}

void CVZoomHost::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    scrollHome();
}

namespace CVZoomCommands {

void addTo(QMenu* menu)
{
    QAction* in = menu->addAction(QObject::tr("Zoom In"), [] { CVZoom::zoomIn(); });
    in->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    QAction* out = menu->addAction(QObject::tr("Zoom Out"), [] { CVZoom::zoomOut(); });
    out->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    QAction* actual = menu->addAction(QObject::tr("Actual Size (100%)"), [] { CVZoom::actualSize(); });
    actual->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    QMenu* levels = menu->addMenu(QObject::tr("Zoom Level"));
    for (int level : CVZoom::levels)
        levels->addAction(CVZoom::levelTitle(level), [level] { CVZoom::setLevel(level); });
    menu->addSeparator();
}

} // namespace CVZoomCommands
