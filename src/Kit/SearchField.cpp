/*
 * Builds a capsule search box from a magnifying-glass symbol, a frameless line editor and a clear
 * button in one row. The editor's text changes drive the clear button's visibility and are
 * re-emitted as the field's own textChanged. Focus is forwarded to the editor, and paintEvent
 * draws the capsule behind all three.
 */
#include "Kit/SearchField.h"

#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/KitHost.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace {
// The text size of the field, in points.
constexpr double bodySize = 13;
} // namespace

CVSearchField::CVSearchField(const QString& prompt, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), z_(CVZoom::scale())
{
    // The symbols get a function rather than a colour, so the dim colour is read from the theme
    // when they ask for it.
    const auto dim = [] { return CRVNKitHost::theme().dim; };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(cvPx(12), cvPx(7), cvPx(12), cvPx(7));
    row->setSpacing(cvPx(6));
    row->addWidget(new CVSymbolView(QStringLiteral("magnifyingglass"), bodySize, dim, this));

    // The editor's palette, unlike the symbols, takes the theme's colours once, at construction.
    const CVKitTheme theme = CRVNKitHost::theme();
    edit_->setFrame(false);
    edit_->setPlaceholderText(prompt);
    edit_->setFont(cvFont(bodySize));
    edit_->setTextMargins(0, 0, 0, 0);
    QPalette pal = edit_->palette();
    // A transparent base lets the capsule drawn in paintEvent show through the frameless editor.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, theme.text);
    pal.setColor(QPalette::PlaceholderText, CVPaint::alpha(theme.dim, 0.8));
    pal.setColor(QPalette::Highlight, CVPaint::alpha(theme.accent, 0.8));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    edit_->setPalette(pal);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    row->addWidget(edit_, 1);

    clear_ = new CVSymbolButton(QStringLiteral("xmark.circle.fill"), bodySize, dim, this);
    clear_->setToolTip(tr("Clear search"));
    // Hidden while the text is empty; the textChanged handler below shows it once there is text.
    clear_->setVisible(false);
    row->addWidget(clear_);

    // Clearing empties the editor, whose textChanged then hides the button and notifies listeners.
    connect(clear_, &QAbstractButton::clicked, edit_, &QLineEdit::clear);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        Q_EMIT textChanged(text);
    });
    // The height is fixed by the row's content, while the width may grow with the parent.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(edit_);
}

QSize CVSearchField::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    // The editor's own hint is a short fixed width; the prompt may be longer.
    const int promptRoom = int(std::ceil(QFontMetricsF(edit_->font()).horizontalAdvance(edit_->placeholderText()))) +
                           int(std::ceil(4 * z_)) - edit_->sizeHint().width();
    // Example: at z_ 1, a prompt 150 px wide needs 154 px; with an editor hint of 120 the field's
    // hint grows by 34, and a shorter prompt leaves it unchanged.
    if (promptRoom > 0)
        hint.rwidth() += promptRoom;
    return hint;
}

QString CVSearchField::text() const
{
    return edit_->text();
}

void CVSearchField::setText(const QString& text)
{
    // Calling it with the current text leaves the editor untouched.
    if (edit_->text() != text)
        edit_->setText(text);
}

void CVSearchField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // A translucent black capsule whose border runs dark at the top to light at the bottom, the
    // reverse of CVPanel's, so the field looks sunk in.
    p.fillPath(CVPaint::capsule(r), QColor::fromRgbF(0, 0, 0, 0.35f));
    // The border is one point wide at the zoom scale taken at construction.
    CVPaint::strokeInside(p, r, r.height() / 2, 1 * z_,
                          CVPaint::vertical(r, QColor::fromRgbF(0, 0, 0, 0.6f), QColor::fromRgbF(1, 1, 1, 0.25f)));
}
