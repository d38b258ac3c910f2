/*
 * Checks the program's start-up code in two ways: by calling the product configuration directly in
 * this test process, and by launching the built binary once for each command-line mode with no
 * display. The first test reads back what configuration sets: the theme, application name, help
 * topics, about lines, window icon and desktop entry id. It then configures a second time to show
 * that nothing is added twice. The second test points HOME, the XDG folders and PM_DB_PATH into a
 * temporary directory, so any database or data folder a mode creates would appear there and fail
 * the test.
 */
#include "Screens/Startup.h"
#include "Kit/About.h"
#include "Kit/Help.h"
#include "Kit/KitHost.h"
#include "Kit/Theme.h"
#include "Look/VellHelp.h"
#include "Platform/Settings.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Startup, ConfigureSetsTheKitUpForTheProduct)
{
    // Removing the stored theme choice makes current() fall back to the default, so the next
    // checks test the default rather than a setting left behind by an earlier run.
    Settings::shared().remove(CRVNThemes::key);
    VellSetup::configure();
    EXPECT_EQ(CRVNThemes::defaultID(), "titanium-vell");
    EXPECT_EQ(CRVNThemes::current().id, "titanium-vell");
    EXPECT_EQ(CRVNKitHost::appName(), "CRVN Portmoor");
    EXPECT_EQ(CRVNHelp::topics(), VellHelp::topics());
    EXPECT_EQ(CRVNHelp::topics().size(), 22);
    EXPECT_EQ(CRVNAbout::extraLines(), (QStringList{"Live network monitor, new-app alerts, rules and history,",
                                                    "Mac Security Check and macOS Firewall controls.",
                                                    "Works alongside macOS security; it does not replace it."}));
    // The emblem is the application's icon, at the sizes desktops ask for;
    // the badge covers the middle of every size.
    const QIcon icon = QApplication::windowIcon();
    EXPECT_EQ(icon.availableSizes(),
              (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    for (const QSize& size : icon.availableSizes()) {
        const QImage image = icon.pixmap(size).toImage();
        // The centre pixel must be fully opaque and the top-left corner fully transparent at every
        // size; the width is streamed so that a failure names the size it came from.
        EXPECT_EQ(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 255) << size.width();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size.width();
    }
    // The installed desktop entry's id.
    EXPECT_EQ(QGuiApplication::desktopFileName(), "example.corvane.Portmoor");
    // Again, as the self-test does: nothing doubles.
    const qsizetype themes = CRVNThemes::all().size();
    // A repeated configure must not append the product theme again: the theme count stays the same
    // and the last theme is still the product's own.
    VellSetup::configure();
    ASSERT_EQ(CRVNThemes::all().size(), themes);
    EXPECT_EQ(CRVNThemes::all().last().id, "titanium-vell");
}

// Each command-line mode ends before the normal start: run without any
// display, it neither opens the user's database nor tries to show a window
// (which would abort the program without an X server).
TEST(Startup, NoModeOpensTheUsersDatabaseOrAWindow)
{
    QTemporaryDir home;
    const QString database = home.filePath("user/Portmoor.sqlite");
    const QString folder = home.filePath("pictures");
    // The last mode reads from a file inside a folder that does not exist, so that case must also
    // end normally without creating anything.
    const QList<QStringList> modes{{"--selftest"},
                                   {"--pm-snapshot", folder},
                                   {"--pm-child-prefs"},
                                   {"--pm-child-write", home.filePath("child.sqlite")},
                                   {"--pm-child-read", home.filePath("child.sqlite")},
                                   {"--pm-child-read", home.filePath("absent/child.sqlite")}};
    for (const QStringList& mode : modes) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Every display-related variable is removed in each pass, so a mode that tried to open a
        // window would have no display to reach.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("PM_DB_PATH", database);
        QProcess program;
        program.setProcessEnvironment(env);
        // Merging the two channels lets one read catch any mention of a display, whether it went
        // to standard output or to standard error.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(PM_BINARY_DIR "/Portmoor"), mode);
        ASSERT_TRUE(program.waitForFinished(60000)) << mode.join(' ').toStdString();
        const QByteArray output = program.readAll();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << mode.join(' ').toStdString();
        EXPECT_FALSE(output.contains("display")) << output.toStdString();
        EXPECT_FALSE(QFile::exists(database)) << mode.join(' ').toStdString();
        // Besides the database file, the program's own data folder under XDG_DATA_HOME must also
        // be absent after each mode.
        EXPECT_FALSE(QDir(home.filePath("data/CRVN Portmoor")).exists()) << mode.join(' ').toStdString();
    }
}
