/*
 * Resolves symbol names to SVG icons under the ":/symbols/" resource directory and turns them into
 * single-colour square images. image() renders an icon at a given pixel size, recolours it by
 * keeping only its coverage, and caches the result by name, size and colour. paint() chooses that
 * pixel size from the painter's device pixel ratio and places the image on whole device pixels.
 * has() and names() only look at the resource directory and never render anything.
 */
#include "Kit/Symbols.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QPaintDevice>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>

namespace Symbols {

namespace {

QString resource(const QString& name)
{
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

} // namespace

bool has(const QString& name)
{
    return !name.isEmpty() && QFile::exists(resource(name));
}

QStringList names()
{
    QStringList list;
    // chopped(4) drops the ".svg" suffix, so "bell.svg" is listed as "bell"; QDir::Name keeps the
    // list sorted by name.
    for (const QString& file : QDir(QStringLiteral(":/symbols")).entryList(QDir::Files, QDir::Name))
        list << file.chopped(4);
    return list;
}

double boxFor(double fontSize)
{
    // For example, 15-point text gets an 18-point icon box.
    return fontSize * 1.2;
}

QImage image(const QString& name, int pixels, const QColor& color)
{
    // The budget is 4096 cost units, and each image costs its size in KiB (at least 1), so roughly
    // 4 MiB of images stay cached before the least recently used are dropped.
    static QCache<QString, QImage> images(4 * 1024);
    // A failed render is not cached and is retried on each call; this set only keeps the warning
    // to one per name.
    static QSet<QString> warned;
    if (pixels <= 0)
        return {};
    const QString key = name + u'/' + QString::number(pixels) + u'/' + QString::number(color.rgba(), 16);
    if (const QImage* hit = images.object(key))
        return *hit;
    QSvgRenderer renderer(resource(name));
    if (!renderer.isValid()) {
        if (!warned.contains(name)) {
            warned.insert(name);
            qWarning("no icon for the symbol \"%s\"", qPrintable(name));
        }
        return {};
    }
    // The image is allocated on the heap because the cache takes ownership of the pointer on
    // insert.
    auto* img = new QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    img->fill(Qt::transparent);
    {
        QPainter p(img);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(&p, QRectF(0, 0, pixels, pixels));
        // Keep the drawing's coverage, replace its colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(img->rect(), color);
    }
    // The copy is taken before insert, because QCache deletes an object at once when its cost
    // exceeds the whole budget.
    const QImage result = *img;
    images.insert(key, img, std::max<qsizetype>(1, img->sizeInBytes() / 1024));
    return result;
}

void paint(QPainter& p, const QRectF& box, const QString& name, const QColor& color)
{
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double side = std::min(box.width(), box.height());
    // The side comes from the shorter edge: a 20×16 box at ratio 2 asks for a 32-pixel image.
    QImage img = image(name, int(std::lround(side * dpr)), color);
    if (img.isNull())
        return;
    img.setDevicePixelRatio(dpr);
    const double drawn = img.width() / dpr;
    // On whole device pixels, so the icon is not resampled.
    const auto snap = [dpr](double v) { return std::round(v * dpr) / dpr; };
    // Example: centre x 10.3 and drawn 16 give 2.3, which snaps at ratio 2 to round(4.6)/2 = 2.5.
    p.drawImage(QPointF(snap(box.center().x() - drawn / 2), snap(box.center().y() - drawn / 2)), img);
}

} // namespace Symbols
