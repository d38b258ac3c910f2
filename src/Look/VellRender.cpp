#include "Look/VellRender.h"

#include "Kit/Refresh.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace VellRender {

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i) {
        RefreshScheduler::flushAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

int heightFor(QWidget* widget, int width)
{
    int h = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    if (const QLayout* layout = widget->layout(); layout && layout->hasHeightForWidth())
        h = std::max(h, layout->totalHeightForWidth(width));
    return std::max({h, widget->minimumSizeHint().height(), widget->minimumHeight(), 1});
}

} // namespace

// snapshotMode() and setSnapshotMode() are defined below the interface, in
// Base/SnapshotMode.cpp, because the monitor reads the switch too.

QImage picture(QWidget* widget, int width)
{
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(width, std::max(1, widget->height()));
    widget->show();
    settle();
    widget->resize(width, heightFor(widget, width));
    settle();
    // Layouts that wrap text may ask again once they know their width.
    widget->resize(width, heightFor(widget, width));
    settle();

    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    // The widgets measured their fonts at the screen's resolution; draw at it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

std::optional<QString> savePNG(const QImage& image, const QString& path)
{
    const QDir folder = QFileInfo(path).absoluteDir();
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        return QStringLiteral("cannot create the folder %1").arg(folder.path());
    QImageWriter writer(path, "png");
    if (!writer.write(image))
        return writer.errorString();
    return std::nullopt;
}

} // namespace VellRender
