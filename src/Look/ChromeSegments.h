#pragma once

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>

// A capsule segmented picker. It holds no selection of its own: it asks which
// segments are selected each time it draws and reports a tap on a segment
// (also on the selected one) to its owner, who stores the value.
class ChromeSegments : public QWidget {
    Q_OBJECT
public:
    ChromeSegments(const QStringList& labels, std::function<bool(int index)> isSelected,
                   std::function<void(int index)> choose, QWidget* parent = nullptr);

    // Over typed values: a segment is selected when its value equals the
    // current selection; a tap stores that segment's value.
    template <class T>
    static ChromeSegments* make(const QList<std::pair<T, QString>>& options, std::function<T()> selection,
                                std::function<void(const T&)> select, QWidget* parent = nullptr)
    {
        QStringList labels;
        for (const auto& option : options)
            labels << option.second;
        return new ChromeSegments(
            labels, [options, selection](int i) { return selection() == options[i].first; },
            [options, select](int i) { select(options[i].first); }, parent);
    }

    int count() const { return int(labels_.size()); }
    const QStringList& labels() const { return labels_; }
    // New titles for the same segments (a count in a title that changed).
    void setLabels(const QStringList& labels);
    bool isSelected(int index) const { return isSelected_(index); }
    // The segment's capsule, in widget coordinates.
    QRectF segmentRect(int index) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int segmentAt(QPointF pos) const;

    QStringList labels_;
    std::function<bool(int)> isSelected_;
    std::function<void(int)> choose_;
    QFont font_;
    double z_;
    int pressed_ = -1;
};
