#pragma once

#include <QWidget>

class AppModel;
class CVSymbolButton;
class CVElidedText;

// The strip under the current screen that shows the model's message, at
// most three lines, with a button that closes it.
class MessageBanner : public QWidget {
    Q_OBJECT
public:
    explicit MessageBanner(AppModel& model, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    CVElidedText* textView() const { return text_; }
    CVSymbolButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CVElidedText* text_;
    CVSymbolButton* close_;
};
