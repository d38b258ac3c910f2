// A build-time tool: draws the product's emblem as application icons in the
// standard icon-theme layout, so the installed desktop entry shows the same
// badge as the window.
//
//   pm_emblem_icons <folder> <icon name>
//
// writes <folder>/hicolor/<n>x<n>/apps/<icon name>.png for the usual sizes.
#include "Screens/Startup.h"
#include "Screens/VellShape.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: pm_emblem_icons <folder> <icon name>\n", stderr);
        return 2;
    }
    // The icon shows the product's own theme, never the one the person
    // building has chosen: an empty configuration folder, and no screen.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    VellSetup::configure();

    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // Room for the drop shadow, which scales with the icon here.
            const double z = side / 64.0;
            const double margin = 4 * z;
            VellEmblem::paint(p, QPointF(margin, margin * 0.75), side - 2 * margin, z);
        }
        const QString apps = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(side);
        if (!QDir().mkpath(apps) || !image.save(apps + u'/' + name + QStringLiteral(".png"))) {
            std::fprintf(stderr, "pm_emblem_icons: could not write %s\n", qPrintable(apps));
            return 1;
        }
    }
    return 0;
}
