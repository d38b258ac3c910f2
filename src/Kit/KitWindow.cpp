/*
 * Hosts kit content in a top-level widget whose single zero-margin layout holds one theme root at
 * a time, swapped by setContent. The frame is written to Settings as Base64-encoded geometry when
 * the window moves, resizes or hides, and restoreFrame reads it back.
 */
#include "Kit/KitWindow.h"

#include "Kit/ThemeRoot.h"
#include "Kit/Zoom.h"
#include "Platform/Settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

CVKitWindow::CVKitWindow(const QString& autosaveName) : QWidget(nullptr, Qt::Window), autosaveName_(autosaveName)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void CVKitWindow::setContent(std::function<QWidget*()> make)
{
    // Not zoomed: built at 100 % even when the caller is a zoomed screen.
    auto unzoomed = [make = std::move(make)]() -> QWidget* {
        // The scope lives inside the wrapper, so 100 % holds whenever the theme root calls make,
        // not only while it is being constructed here.
        CVZoom::Scope scope(1.0);
        return make();
    };
    if (root_) {
        // Hidden at once so it stops showing; deleteLater frees it on a later event-loop turn,
        // which stays valid even when this call runs from inside the old content.
        root_->hide();
        root_->deleteLater();
    }
    CVZoom::Scope scope(1.0);
    root_ = new CRVNThemeRoot(std::move(unzoomed), this);
    layout()->addWidget(root_);
}

void CVKitWindow::centre()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

bool CVKitWindow::restoreFrame()
{
    if (autosaveName_.isEmpty())
        return false;
    const QVariant kept = Settings::shared().value(autosaveName_);
    // No value, or a value of any other type, counts as nothing kept.
    if (kept.typeId() != QMetaType::QString)
        return false;
    return restoreGeometry(QByteArray::fromBase64(kept.toString().toLatin1()));
}

void CVKitWindow::bringForward()
{
    show();
    raise();
    activateWindow();
    if (QWindow* handle = windowHandle())
        handle->requestActivate();
}

void CVKitWindow::saveFrame()
{
    // Skipped while hidden, so moves and resizes of an unshown window leave the kept frame as it
    // was.
    if (autosaveName_.isEmpty() || !isVisible())
        return;
    Settings::shared().setValue(autosaveName_, QString::fromLatin1(saveGeometry().toBase64()));
}

void CVKitWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    saveFrame();
}

void CVKitWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    saveFrame();
}

void CVKitWindow::hideEvent(QHideEvent* event)
{
    saveFrame();
    QWidget::hideEvent(event);
}
