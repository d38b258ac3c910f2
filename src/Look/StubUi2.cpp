// Local stand-in until the shared widgets land; never committed.
#include "Look/AppIconView.h"
#include "Look/ColumnHead.h"
#include "Look/GlassRow.h"
#include "Look/PendingBlockLabel.h"
#include "Look/RingGauge.h"
#include "Look/StatTile.h"
#include "Look/VellColors.h"
#include "Kit/Fonts.h"
#include "Kit/Paint.h"
#include "Kit/Zoom.h"
#include "Shared/VellInfo.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

// The 12 and 8 point margins keep the content inside the rounded edge drawn in paintEvent.
GlassRow::GlassRow(QWidget* content, bool selected, QWidget* parent)
    : QWidget(parent), content_(content), selected_(selected), z_(CVZoom::scale())
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(cvPx(12), cvPx(8), cvPx(12), cvPx(8));
    l->addWidget(content);
}
// Setting the same state again does not repaint.
void GlassRow::setSelected(bool s) { if (s == selected_) return; selected_ = s; update(); }
void GlassRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(selected_ ? VellColors().accent() : QColor(255, 255, 255, 18));
    p.setBrush(QColor(255, 255, 255, selected_ ? 30 : 12));
    // Moving the edge in by half a pixel puts the 1-pixel stroke on whole pixels, so it is not cut
    // off at the widget's border.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10 * z_, 10 * z_);
}
void GlassRow::mousePressEvent(QMouseEvent*) { pressed_ = true; }
// clicked fires only when the press began on this row and the release lands inside it; releasing
// outside cancels.
void GlassRow::mouseReleaseEvent(QMouseEvent* e) { if (pressed_ && rect().contains(e->pos())) Q_EMIT clicked(); pressed_ = false; }

PendingBlockLabel::PendingBlockLabel(bool compact, QWidget* parent) : QWidget(parent)
{
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(textFor(compact), this);
    label_->setWordWrap(true);
    label_->setFont(cvFont(compact ? 10.5 : 11.5, QFont::DemiBold));
    // The orange comes from a style sheet rather than from the palette.
    label_->setStyleSheet("color: orange");
    l->addWidget(label_);
}
QString PendingBlockLabel::textFor(bool compact)
{
    // The compact form gets the short text and the full form gets the shared long text.
    return compact ? QString::fromUtf8("Not enforced yet") : VellInfo::blockingPending;
}

ColumnHead::ColumnHead(const QString& text, std::optional<double> width, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), text_(text), width_(width), alignment_(alignment), font_(cvFont(10, QFont::Black, 1.1))
{
    // With a width the column is fixed at that width once zoom is applied; without one it fills
    // the space it is given.
    if (width_) setFixedWidth(cvPx(*width_));
    else setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}
// With no fixed width, 40 is the preferred width.
QSize ColumnHead::sizeHint() const { return QSize(width_ ? cvPx(*width_) : 40, QFontMetrics(font_).height()); }
QSize ColumnHead::minimumSizeHint() const { return sizeHint(); }
void ColumnHead::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font_);
    p.setPen(VellColors().dim());
    // Headings are drawn in capitals and vertically centred, whatever alignment is passed in.
    p.drawText(rect(), int(alignment_ | Qt::AlignVCenter), text_.toUpper());
}

AppIconView::Lookup AppIconView::lookup;
AppIconView::AppIconView(const AppIdentity& app, double size, QWidget* parent) : QWidget(parent), app_(app), size_(size), z_(CVZoom::scale())
{ setFixedSize(sizeHint()); }
void AppIconView::setApp(const AppIdentity& app) { app_ = app; update(); }
// The first character in upper case; an empty name gives an empty string.
QString AppIconView::letter(const QString& name) { return name.left(1).toUpper(); }
bool AppIconView::showsTile() const { return true; }
QSize AppIconView::sizeHint() const { return QSize(cvPx(size_), cvPx(size_)); }
// Draws a rounded tile in the accent colour with the app name's initial in white, in a font half
// the icon's size.
void AppIconView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(VellColors().accent()); p.setPen(Qt::NoPen);
    p.drawRoundedRect(rect(), 4 * z_, 4 * z_);
    p.setPen(Qt::white); p.setFont(cvFont(size_ * 0.5, QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, letter(app_.name));
}

RingGauge::RingGauge(double value, const QString& label, const QString& sublabel, double size, QWidget* parent)
    : QWidget(parent), value_(value), label_(label), sublabel_(sublabel), size_(size), z_(CVZoom::scale()) { setFixedSize(sizeHint()); }
// These setters repaint on every call, even when the value does not change.
void RingGauge::setValue(double v) { value_ = v; update(); }
void RingGauge::setLabel(const QString& l) { label_ = l; update(); }
void RingGauge::setSublabel(const QString& l) { sublabel_ = l; update(); }
// The same thresholds as above, with fixed colours; NaN fails both comparisons and gives red.
QColor RingGauge::colorFor(double v) { return v >= 0.85 ? Qt::green : v >= 0.6 ? QColor(255,149,0) : Qt::red; }
double RingGauge::arcFraction(double v) { return std::clamp(v, 0.001, 1.0); }
QSize RingGauge::sizeHint() const { return QSize(cvPx(size_), cvPx(size_)); }
void RingGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this); p.setRenderHint(QPainter::Antialiasing);
    // A fixed 6-point inset leaves room for half of the 8-point pen.
    QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
    p.setPen(QPen(QColor(255,255,255,30), 8)); p.drawEllipse(r);
    // drawArc takes sixteenths of a degree: 90 × 16 is 12 o'clock, and a value of 0.5 gives −2880,
    // a clockwise half turn.
    p.setPen(QPen(colorFor(value_), 8)); p.drawArc(r, 90 * 16, -int(arcFraction(value_) * 360 * 16));
    // The label is moved 10 up and the sublabel 30 down from the centre, so the two do not
    // overlap.
    p.setPen(Qt::white); p.setFont(cvFont(24, QFont::Bold)); p.drawText(rect().adjusted(0, -10, 0, -10), Qt::AlignCenter, label_);
    p.setFont(cvFont(9, QFont::Bold)); p.drawText(rect().adjusted(0, 30, 0, 0), Qt::AlignCenter, sublabel_);
}

// FittedText is a plain QLabel here, so a long value is not shrunk or cut.
class FittedText : public QLabel { public: using QLabel::QLabel; };
StatTile::StatTile(const QString& title, const QString& value, const QString&, std::optional<QColor> tint, const QString& note, QWidget* parent)
    : QWidget(parent)
{
    auto* l = new QVBoxLayout(this);
    value_ = new FittedText(value, this); value_->setFont(cvFont(26, QFont::Bold));
    // A tint colours the value text through a style sheet.
    if (tint) value_->setStyleSheet(QString("color: %1").arg(tint->name()));
    auto* t = new QLabel(title, this); t->setFont(cvFont(12, QFont::Bold));
    note_ = new QLabel(note, this); note_->setFont(cvFont(10.5));
    l->addWidget(value_); l->addWidget(t); l->addWidget(note_);
}
void StatTile::setValue(const QString& v) { value_->setText(v); }
void StatTile::setNote(const QString& n) { note_->setText(n); }
QString StatTile::value() const { return value_->text(); }
QString StatTile::note() const { return note_->text(); }
