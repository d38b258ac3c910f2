#pragma once

#include <QWidget>

class QScrollArea;

// A scroll area around `content`, except while pictures are drawn
// (VellRender::snapshotMode()): then the content alone, laid out and drawn at
// its full length. The switch is read when the container is built; pictures
// build their screens after setting it.
class ScrollIf : public QWidget {
    Q_OBJECT
public:
    explicit ScrollIf(QWidget* content, Qt::Orientations axes = Qt::Vertical, QWidget* parent = nullptr);
    // Null in snapshot mode.
    QScrollArea* scrollArea() const { return scroll_; }

private:
    QScrollArea* scroll_ = nullptr;
};
