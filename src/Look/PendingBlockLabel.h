#pragma once

#include <QWidget>

class QLabel;

// The orange notice beside block rules that blocking is not enforced yet: a
// warning sign and the text, wrapping onto as many lines as it needs.
class PendingBlockLabel : public QWidget {
    Q_OBJECT
public:
    explicit PendingBlockLabel(bool compact = false, QWidget* parent = nullptr);

    // The short text of the compact form and the long one of the full form.
    static QString textFor(bool compact);
    QLabel* label() const { return label_; }

private:
    QLabel* label_;
};
