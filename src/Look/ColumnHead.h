#pragma once

#include <QFont>
#include <QWidget>

#include <optional>

// A table's column header: the text in capitals, small, heavy and tracked, in
// the palette's dim colour. With a width it takes exactly that width; without
// one it stretches over the width it is offered.
class ColumnHead : public QWidget {
    Q_OBJECT
public:
    explicit ColumnHead(const QString& text, std::optional<double> width = std::nullopt,
                        Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);

    QString text() const { return text_; }
    Qt::Alignment alignment() const { return alignment_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    std::optional<double> width_;
    Qt::Alignment alignment_;
    QFont font_;
};
