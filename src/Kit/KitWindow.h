#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// A window the kit makes once and keeps for the life of the process (the help
// and About windows): closing it only hides it; each use puts in new content,
// a theme root around what `make` builds, at 100 % whatever zoom the caller
// runs at.
class CVKitWindow : public QWidget {
    Q_OBJECT
public:
    // `autosaveName`, when not empty, is the preference that keeps the
    // window's position and size across uses and launches.
    explicit CVKitWindow(const QString& autosaveName = {});

    void setContent(std::function<QWidget*()> make);
    QWidget* root() const { return root_; }
    // Puts the window in the middle of the primary screen.
    void centre();
    // Restores the kept frame; false when none is kept (or it is unreadable).
    bool restoreFrame();
    // Shows the window, brings it to the front and makes it the active one.
    void bringForward();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void saveFrame();

    QString autosaveName_;
    QPointer<QWidget> root_;
};
