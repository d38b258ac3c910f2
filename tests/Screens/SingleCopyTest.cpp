#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// Copies of the real program started by one user: one keeps running, the
// others ask it to come forward and end at once with status 0.
namespace {

struct Home {
    QTemporaryDir dir;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        env.insert("PM_DB_PATH", dir.filePath("Portmoor.sqlite"));
        return env;
    }

    std::unique_ptr<QProcess> start() const
    {
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment());
        program->start(QStringLiteral(PM_BINARY_DIR "/Portmoor"), {});
        return program;
    }
};

} // namespace

TEST(SingleCopy, CopiesStartedTogetherLeaveOneRunning)
{
    Home home;
    QDir().mkpath(home.dir.filePath("runtime"));
    QFile::setPermissions(home.dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < 3; ++i)
        copies.push_back(home.start());

    // Two end on their own, quickly and quietly; one stays.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count_if(copies.begin(), copies.end(),
                                 [](const auto& p) { return p->state() == QProcess::NotRunning; }) == 2;
        },
        30000));
    QTest::qWait(500);
    int running = 0;
    for (auto& copy : copies) {
        if (copy->state() != QProcess::NotRunning) {
            ++running;
            continue;
        }
        EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy->exitCode(), 0);
        EXPECT_EQ(copy->readAllStandardOutput(), "");
    }
    EXPECT_EQ(running, 1);

    // A copy started later leaves too, while the first keeps running.
    auto late = home.start();
    ASSERT_TRUE(late->waitForFinished(30000));
    EXPECT_EQ(late->exitCode(), 0);
    for (auto& copy : copies) {
        if (copy->state() != QProcess::NotRunning) {
            copy->terminate();
            copy->waitForFinished(5000);
        }
    }
}
