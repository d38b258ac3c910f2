/*
 * Builds the help viewer: a fixed-width search panel listing the matching pages as clickable rows,
 * and a scrolling page panel with the shown page's title, body blocks, a divider and the credit.
 * refresh() is the single update path, run by search edits and row clicks. It rebuilds the rows
 * every time but rebuilds the page only when the shown id changes. showEvent scrolls the shown row
 * into view once. Colours and fonts are read from the theme when widgets are built.
 */
#include "Kit/HelpViewer.h"

#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Help.h"
#include "Kit/KitHost.h"
#include "Kit/Paint.h"
#include "Kit/Panel.h"
#include "Kit/SearchField.h"
#include "Kit/Zoom.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One search result: the page title over a rounded accent fill when it is the
// page shown. The whole padded rectangle takes the click.
class ResultRow : public QAbstractButton {
public:
    // The shown row uses bold white text over the accent fill; the other rows use medium weight in
    // the theme's text colour.
    ResultRow(const QString& title, bool shown, QWidget* parent) : QAbstractButton(parent), shown_(shown)
    {
        const CVKitTheme theme = CRVNKitHost::theme();
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(cvPx(10), cvPx(7), cvPx(10), cvPx(7));
        auto* label = cvPlainLabel(title, cvFont(13, shown ? QFont::Bold : QFont::Medium),
                                   shown ? QColor(Qt::white) : theme.text);
        // The label lets mouse events through, so a click anywhere on the row reaches the button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setWordWrap(true);
        layout->addWidget(label);
        // Sets the button's text, which paintEvent never draws; the label shows the title.
        setText(title);
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Height-for-width, because the label wraps at narrow widths.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The size hints come from the layout, so the wrapped label and the padding decide the row's
    // size.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Rows other than the shown one paint nothing and let the panel show through.
        if (!shown_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The corner radius of 10 follows this widget's zoom; the accent is drawn at 80% opacity.
        p.fillPath(CVPaint::rounded(rect(), 10 * CVZoom::scaleOf(this)),
                   CVPaint::alpha(CRVNKitHost::theme().accent, 0.8));
    }

private:
    bool shown_;
};

QScrollArea* scrollArea(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so wrapping labels wrap to it and nothing needs a
    // horizontal bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // After setWidget, which turns the content's background filling on.
    content->setAutoFillBackground(false);
    cvQuietScrollBars(scroll);
    return scroll;
}

QVBoxLayout* column(QWidget* on, int spacing)
{
    auto* layout = new QVBoxLayout(on);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void clear(QLayout* layout)
{
    // takeAt(0) until null empties the layout, stretch items included. A row's click runs select()
    // and then refresh(), which clears that same row, so widgets are only deleted later from the
    // event loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

QLabel* pageText(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = cvPlainLabel(text, font, color);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CRVNHelpViewer::CRVNHelpViewer(std::optional<QString> initialTopic, QWidget* parent)
    : QWidget(parent), initialTopic_(std::move(initialTopic))
{
    // Both the minimum size and every margin scale through cvPx.
    setMinimumSize(cvPx(680), cvPx(440));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(cvPx(16), cvPx(16), cvPx(16), cvPx(16));
    row->setSpacing(cvPx(14));

    auto* searchPanel = new CVPanel(22, 12);
    searchPanel->setFixedWidth(cvPx(260));
    searchPanel->content()->setSpacing(cvPx(10));
    search_ = new CVSearchField(tr("Search help"));
    searchPanel->content()->addWidget(search_);
    auto* resultList = new QWidget;
    results_ = column(resultList, cvPx(4));
    auto* resultColumn = new QWidget;
    // The stretch under the list keeps a few rows at the top instead of spreading them over the
    // panel.
    auto* resultBox = column(resultColumn, 0);
    resultBox->addWidget(resultList);
    resultBox->addStretch(1);
    resultScroll_ = scrollArea(resultColumn);
    searchPanel->content()->addWidget(resultScroll_, 1);
    row->addWidget(searchPanel);

    auto* pagePanel = new CVPanel(22, 20);
    auto* pageColumn = new QWidget;
    page_ = column(pageColumn, cvPx(10));
    pagePanel->content()->addWidget(scrollArea(pageColumn), 1);
    row->addWidget(pagePanel, 1);

    // Each edit of the search text reruns the search and rebuilds the rows.
    connect(search_, &CVSearchField::textChanged, this, [this] { refresh(); });
    // Fills both panels before the viewer is first shown.
    refresh();
    search_->setFocus();
}

// A page asked for further down the book: its row is scrolled into view the
// first time the viewer is shown, once the list has been laid out (the
// layouts settle over a few posted requests: rows wrap to the list's width).
void CRVNHelpViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (revealed_)
        return;
    revealed_ = true;
    // A null receiver delivers the pending layout requests of every object.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The index is -1 when the shown page is not among the results. Rows sit at the same index in
    // results_ as their ids in resultIDs_.
    const int at = int(resultIDs_.indexOf(shownID_));
    if (QLayoutItem* item = at >= 0 ? results_->itemAt(at) : nullptr)
        resultScroll_->ensureWidgetVisible(item->widget(), 0, cvPx(40));
}

QString CRVNHelpViewer::query() const
{
    return search_->text();
}

void CRVNHelpViewer::select(const QString& id)
{
    // The selection persists through later searches until another row is clicked.
    selected_ = id;
    refresh();
}

QList<QWidget*> CRVNHelpViewer::blocks(const QString& body)
{
    const CVKitTheme theme = CRVNKitHost::theme();
    QList<QWidget*> views;
    for (const CRVNHelpBlock& block : CRVNHelpMarkup::parse(body)) {
        switch (block.kind) {
        case CRVNHelpBlock::Kind::heading: {
            QLabel* heading = pageText(block.text, cvFont(15, QFont::Bold), theme.accent);
            // The top margin sets a heading apart from the text before it.
            heading->setContentsMargins(0, cvPx(6), 0, 0);
            views.append(heading);
            break;
        }
        case CRVNHelpBlock::Kind::bullet: {
            auto* item = new QWidget;
            auto* line = new QHBoxLayout(item);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(cvPx(8));
            // Same font for the sign and the text, both top-aligned: their
            // first baselines meet.
            line->addWidget(cvPlainLabel(QStringLiteral("\u2022"), cvFont(13.5), theme.accent), 0, Qt::AlignTop);
            line->addWidget(pageText(block.text, cvFont(13.5), theme.text), 1, Qt::AlignTop);
            views.append(item);
            break;
        }
        case CRVNHelpBlock::Kind::paragraph: views.append(pageText(block.text, cvFont(13.5), theme.text)); break;
        }
    }
    return views;
}

void CRVNHelpViewer::refresh()
{
    const CVKitTheme theme = CRVNKitHost::theme();
    const QString query = search_->text();
    const QList<CRVNHelpTopic> found = CRVNHelp::search(query);
    const std::optional<CRVNHelpTopic> shown = CRVNHelp::pageShown(query, selected_, initialTopic_);
    // Empty when no page can be shown.
    const QString shownID = shown ? shown->id : QString();

    clear(results_);
    resultIDs_.clear();
    for (const CRVNHelpTopic& page : found) {
        // Each row is built with its final shown state, so changing the shown page needs a fresh
        // set of rows, which every refresh makes.
        auto* row = new ResultRow(page.title, page.id == shownID, this);
        connect(row, &QAbstractButton::clicked, this, [this, id = page.id] { select(id); });
        results_->addWidget(row);
        resultIDs_.append(page.id);
    }
    // An empty query returns every page, so this message appears only for a query that matches
    // nothing.
    if (found.isEmpty()) {
        QLabel* nothing = cvPlainLabel(tr("Nothing found for ") + u'"' + query + QStringLiteral("\"."), cvFont(12),
                                       theme.dim);
        nothing->setWordWrap(true);
        nothing->setContentsMargins(cvPx(8), cvPx(8), cvPx(8), cvPx(8));
        results_->addWidget(nothing);
    }

    // Typing while the same page stays shown keeps its widgets and scroll position. The count
    // check forces a build on the first call, when shownID_ and shownID can both be empty.
    if (shownID == shownID_ && page_->count() > 0)
        return;
    // Recorded before the no-page return, so shownID() reads empty when nothing is shown.
    shownID_ = shownID;
    clear(page_);
    if (!shown)
        return;
    page_->addWidget(pageText(shown->title, cvFont(22, QFont::ExtraBold), theme.text));
    for (QWidget* view : blocks(shown->body))
        page_->addWidget(view);
    auto* dividerBox = new QWidget;
    auto* dividerLayout = column(dividerBox, 0);
    dividerLayout->setContentsMargins(0, cvPx(6), 0, cvPx(6));
    dividerLayout->addWidget(new CVDivider);
    page_->addWidget(dividerBox);
    page_->addWidget(new CVLicCredit, 0, Qt::AlignLeft);
    // The stretch keeps a short page at the top of its panel.
    page_->addStretch(1);
}
