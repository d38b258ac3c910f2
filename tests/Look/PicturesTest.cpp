#include "KitSheet.h"

#include "Kit/Kit.h"
#include "Kit/ThemeRoot.h"
#include "Kit/Zoom.h"
#include "Look/VellRender.h"
#include "Look/VellThemes.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

QString pictureFolder()
{
    return QStringLiteral(PM_BINARY_DIR "/pictures/kit");
}

void installProduct()
{
    CRVNThemes::setDefaultID(VellThemes::titaniumID);
    CRVNKit::install(std::nullopt, {}, VellThemes::extras());
}

QImage sheetPicture(double zoom)
{
    CVZoom::Scope scope(zoom);
    auto root = std::make_unique<CRVNThemeRoot>([] { return KitSheet::make(); });
    return VellRender::picture(root.get(), int(std::lround(900 * zoom)));
}

void save(const QImage& image, const QString& name)
{
    const auto error = VellRender::savePNG(image, pictureFolder() + u'/' + name);
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
}

} // namespace

// The sheets are for people to look at; the test checks that each one renders
// at the expected size and that theme and zoom really change the pixels.
TEST(Pictures, KitSheetInEveryTheme)
{
    installProduct();
    QList<QImage> images;
    for (const CRVNTheme& theme : CRVNThemes::all()) {
        CRVNThemes::setCurrentID(theme.id);
        const QImage image = sheetPicture(1.0);
        EXPECT_EQ(image.width(), 900);
        EXPECT_GT(image.height(), 1200);
        save(image, QStringLiteral("theme-") + theme.id + QStringLiteral(".png"));
        for (const QImage& other : images)
            EXPECT_NE(image, other) << theme.id.toStdString();
        images.append(image);
    }
    EXPECT_EQ(images.size(), 7);
}

TEST(Pictures, KitSheetAtZoomLevels)
{
    installProduct();
    CRVNThemes::setCurrentID(VellThemes::titaniumID);
    const QImage base = sheetPicture(1.0);
    for (int percent : {85, 100, 200}) {
        const QImage image = sheetPicture(percent / 100.0);
        save(image, QStringLiteral("zoom-%1.png").arg(percent));
        EXPECT_EQ(image.width(), std::lround(9 * percent));
        // Everything scales: the height follows the zoom within a few per cent.
        EXPECT_NEAR(double(image.height()) / base.height(), percent / 100.0, 0.05) << percent;
    }
}
