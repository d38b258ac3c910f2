#include "Look/VellRender.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// The program as a user starts it, in a private X server: the parent test
// starts Xvfb and runs this test in a child process on it, which starts
// build/Portmoor with a fresh home and screenshots its window.
namespace {

QImage screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The strip of the header where the last look's time appears.
QImage headerStrip(const QImage& shot)
{
    return shot.copy(700, 20, 560, 60);
}

struct Run {
    QTemporaryDir home;
    QProcess program;

    explicit Run(const QString& database = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.insert("XDG_CACHE_HOME", home.filePath("cache"));
        env.insert("PM_DB_PATH", database.isEmpty() ? home.filePath("Portmoor.sqlite") : database);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(PM_BINARY_DIR "/Portmoor"), {});
    }
    ~Run()
    {
        program.terminate();
        program.waitForFinished(5000);
    }

    // Waits for the first painted frame, then for the header to change twice
    // (the times of the first two looks), and answers the screenshot.
    QImage afterFirstLook()
    {
        EXPECT_TRUE(program.waitForStarted(30000));
        QImage first;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                first = screen();
                return first.pixelColor(first.width() / 2, first.height() / 2) != QColor(Qt::black);
            },
            20000))
            << "no window appeared";
        QImage shot;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                shot = screen();
                return headerStrip(shot) != headerStrip(first);
            },
            30000))
            << "the header never showed a look";
        // The second look brings the first rates and a new time.
        QImage second;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                second = screen();
                return headerStrip(second) != headerStrip(shot);
            },
            30000))
            << "no second look";
        return second;
    }
};

void save(const QImage& image, const QString& name)
{
    const auto error = VellRender::savePNG(image, QStringLiteral(PM_BINARY_DIR "/pictures/window/") + name);
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
}

void runPrograms()
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // Something for lsof to list on a machine that may have no other sockets.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    ASSERT_TRUE(client.waitForConnected(30000));
    {
        Run run;
        save(run.afterFirstLook(), "real-window.png");
        EXPECT_TRUE(QFile::exists(run.home.filePath("Portmoor.sqlite")));
    }
    {
        // A file that is not a database: the window opens on the day's
        // recovery database and the file keeps every byte.
        QTemporaryDir dir;
        const QString garbage = dir.filePath("notes.sqlite");
        const QByteArray bytes = QByteArray("These are my notes, not a database.\n").repeated(100);
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // The recovery file is named after the local day it was opened on,
        // which may be either side of a midnight the run crosses.
        const auto recovery = [&](const Run& run, qint64 time) {
            return run.home.filePath("data/CRVN Portmoor/Portmoor (opened " + VellStore::day(double(time)) +
                                     ").sqlite");
        };
        const qint64 started = QDateTime::currentSecsSinceEpoch();
        Run run(garbage);
        save(run.afterFirstLook(), "real-window-recovery.png");
        const QString opened = recovery(run, started);
        const QString openedLater = recovery(run, QDateTime::currentSecsSinceEpoch());
        EXPECT_TRUE(QFile::exists(opened) || QFile::exists(openedLater)) << opened.toStdString();
        EXPECT_EQ(TestSupport::readFile(garbage), bytes);
    }
}

} // namespace

TEST(RealProgram, StartsMonitorsAndRecoversFromABadDatabase)
{
    if (qEnvironmentVariableIsSet(TestSupport::xvfbChildFlag))
        runPrograms();
    else
        TestSupport::runInXvfb("RealProgram.*", "1400x930x24");
}
