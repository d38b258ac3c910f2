#include "Look/VellMenuIcon.h"

#include "Base/VellInfo.h"
#include "Kit/Symbols.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace VellMenuIcon {

State state(bool running, qint64 openAlerts)
{
    if (!running)
        return State::paused;
    return openAlerts < 1 ? State::watching : State::alerts;
}

QColor dotColor(State state)
{
    switch (state) {
    case State::watching: return QColor::fromRgbF(0.28f, 0.85f, 0.48f, 1.0f);
    // The desktop has no named system orange and grey: the usual light-mode values.
    case State::alerts: return QColor(255, 149, 0);
    case State::paused: return QColor(142, 142, 147);
    }
    return {};
}

QString description(State state)
{
    static const char* const words[] = {"watching", "alerts waiting", "paused"};
    return VellInfo::appName + QString::fromUtf8(" \u2014 ") + QLatin1String(words[int(state)]);
}

QImage image(State state, int size)
{
    constexpr qreal ratio = 2;
    QImage out(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    const QPalette palette = QGuiApplication::palette();

    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal side = size;
    // The shield in the label colour, centred on the height, at most 0.8 of the width.
    const qreal symbol = 0.82 * side;
    const QImage shield = Symbols::image(QStringLiteral("shield.lefthalf.filled"), int(std::lround(symbol * ratio)),
                                         palette.color(QPalette::WindowText));
    if (!shield.isNull())
        p.drawImage(QRectF(0, (side - symbol) / 2, std::min(0.8 * side, symbol), symbol), shield);

    // The dot at the bottom-right corner, ringed in the window colour so it
    // stands off the shield.
    const qreal d = 0.42 * side;
    const QRectF dot(side - d, side - d, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(QPalette::Window));
    p.drawEllipse(dot.adjusted(-1, -1, 1, 1));
    p.setBrush(dotColor(state));
    p.drawEllipse(dot);
    p.end();
    out.setText(QStringLiteral("Description"), description(state));
    return out;
}

const QImage& cached(State state)
{
    static QHash<int, QImage> images;
    auto it = images.find(int(state));
    if (it == images.end())
        it = images.insert(int(state), image(state, 18));
    return *it;
}

} // namespace VellMenuIcon
