#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;

// The kit's small painted controls. Each takes its colours from
// CRVNKitHost::theme() when it draws, and its sizes from the zoom scale it was
// built at (CVZoom::scale()).

// A small heading above facts: the text in capitals, 10 pt heavy, tracked
// 1.1 pt, in the theme's dim colour.
class CVCaption : public QWidget {
    Q_OBJECT
public:
    explicit CVCaption(const QString& text, QWidget* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
};

// A coloured label for statuses and counts; keeps the letter case of its text.
class CVAnodizedPill : public QWidget {
    Q_OBJECT
public:
    CVAnodizedPill(const QString& text, const QColor& color, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QColor color() const { return color_; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor color_;
    QFont font_;
    double z_;
};

// A text link in the palette's link colour that opens `url` (through Opener)
// when clicked.
class CVLink : public QWidget {
    Q_OBJECT
public:
    CVLink(const QString& text, const QUrl& url, const QFont& font, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QUrl url() const { return url_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_;
    QUrl url_;
    QFont font_;
};

// The maker's credit: a link that opens CRVNKitHost::creditURL() in the
// browser (through Opener).
class CVLicCredit : public CVLink {
    Q_OBJECT
public:
    explicit CVLicCredit(QWidget* parent = nullptr);
    static QString title();
};

// A thin horizontal rule in the theme's rim colour, across the width offered.
class CVDivider : public QWidget {
    Q_OBJECT
public:
    explicit CVDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(1, 1); }

protected:
    void paintEvent(QPaintEvent*) override;
};

// Gives a scroll area's bars the kit's quiet look: a thin rounded handle in
// faint white over no track, in place of the platform's light bars.
void cvQuietScrollBars(class QAbstractScrollArea* area);

// A menu item's title showing `text` as it is ("&" would mark a mnemonic).
QString cvMenuText(QString text);

// A label that shows `text` as plain text (never as rich text) in `font` and
// `color`.
QLabel* cvPlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// What a symbol control draws: one symbol, sized to go with text of
// `fontSize` points at the zoom it was made at, in a colour read when drawn.
struct CVSymbolFace {
    CVSymbolFace(const QString& name, double fontSize, std::function<QColor()> color);
    QSize size() const;
    void paint(QWidget* on, double opacity = 1) const;

    QString name;
    double box;
    std::function<QColor()> color;
};

// A symbol drawn at the size that goes with text of `fontSize` points.
class CVSymbolView : public QWidget {
    Q_OBJECT
public:
    CVSymbolView(const QString& name, double fontSize, std::function<QColor()> color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return face_.size(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override { face_.paint(this); }

private:
    CVSymbolFace face_;
};

// A button in the plain style (no chrome) showing only a symbol.
class CVSymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    CVSymbolButton(const QString& name, double fontSize, std::function<QColor()> color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return face_.size(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override { face_.paint(this, isDown() ? 0.6 : 1); }

private:
    CVSymbolFace face_;
};
