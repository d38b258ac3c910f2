#include "Kit/Fonts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The outline `font` draws "a" and "R" with, and the one the embedded file
// draws them with at the same size: equal only when the text really comes
// from that file.
void expectDrawnWith(const QFont& font, const char* resource)
{
    const QRawFont used = QRawFont::fromFont(font);
    ASSERT_TRUE(used.isValid());
    QFile file(QString::fromLatin1(resource));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QRawFont embedded(file.readAll(), used.pixelSize());
    ASSERT_TRUE(embedded.isValid());
    for (const QString& sign : {QStringLiteral("a"), QStringLiteral("R")}) {
        const QList<quint32> a = used.glyphIndexesForString(sign);
        const QList<quint32> b = embedded.glyphIndexesForString(sign);
        ASSERT_EQ(a.size(), 1);
        ASSERT_EQ(b.size(), 1);
        EXPECT_EQ(used.pathForGlyph(a[0]), embedded.pathForGlyph(b[0]))
            << resource << " " << sign.toStdString() << " drawn with " << used.familyName().toStdString() << " "
            << used.styleName().toStdString();
    }
}

void expectEmbeddedFaces()
{
    expectDrawnWith(cvFont(12.5), ":/fonts/Quicksand-Medium.ttf");
    expectDrawnWith(cvFont(11, QFont::Medium), ":/fonts/Quicksand-Medium.ttf");
    expectDrawnWith(cvFont(11.5, QFont::DemiBold), ":/fonts/Quicksand-Bold.ttf");
    expectDrawnWith(cvFont(24, QFont::ExtraBold), ":/fonts/Quicksand-Bold.ttf");
    expectDrawnWith(cvMono(10.5), ":/fonts/JetBrainsMono-Regular.ttf");
}

} // namespace

// On this machine, whatever fonts it has installed.
TEST(FontFaces, TextComesFromTheEmbeddedFaces)
{
    expectEmbeddedFaces();
}

// Again with every installed font hidden from fontconfig, as on a machine
// without the font packages: the program must still draw with its own faces.
TEST(FontFaces, EmbeddedFacesWithoutInstalledFonts)
{
    if (qEnvironmentVariableIsSet("PM_FONTS_ALONE")) {
        EXPECT_FALSE(QFontDatabase::families().contains(QStringLiteral("Quicksand Light")))
            << "the installed fonts are still visible";
        expectEmbeddedFaces();
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("fonts.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                 "<fontconfig><cachedir>" +
                 dir.filePath(QStringLiteral("cache")).toUtf8() + "</cachedir></fontconfig>\n");
    config.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
    env.insert(QStringLiteral("PM_FONTS_ALONE"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FontFaces.EmbeddedFacesWithoutInstalledFonts")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}
