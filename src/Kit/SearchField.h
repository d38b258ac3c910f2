#pragma once

#include <QWidget>

class QLineEdit;
class CVSymbolButton;

// A sunken capsule search box: a magnifying glass, the text being typed, and
// while there is text, a button that clears it. The screen that shows it owns
// the text: it listens to textChanged and may set the text back; setting the
// text it already holds leaves the editor (and the cursor) alone, so a
// refresh never disturbs typing.
class CVSearchField : public QWidget {
    Q_OBJECT
public:
    explicit CVSearchField(const QString& prompt, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* editor() const { return edit_; }
    // The clear button (shown only while the text is not empty).
    CVSymbolButton* clearButton() const { return clear_; }

    // Wide enough for the whole prompt; the layout gives the field its real
    // width (see docs/ui.md).
    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLineEdit* edit_;
    CVSymbolButton* clear_;
    double z_;
};
