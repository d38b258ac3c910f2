/*
 * Tests what closing the window and quitting do to the network monitor and the app's activation
 * policy, and how the login-item switch keeps its preference in step with the system's answer.
 * Tests replace the hooks VellLifecycle::terminate, LoginItem::backend and LoginItem::status,
 * change preferences and turn testing mode on. The fixture's TearDown puts all of these back so
 * each test starts from the same state. The last test runs a copy of this program as a child from
 * a folder whose name is not UTF-8; an environment variable tells the child to take the checking
 * branch.
 */
#include "App/LoginItem.h"
#include "App/VellLifecycle.h"
#include "Base/VellPrefs.h"
#include "Base/VellRuntime.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Autostart.h"
#include "Shared/VellError.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

class Lifecycle : public ::testing::Test {
protected:
    // gtest runs TearDown even after a fatal assertion ends the test body, so the system hooks and
    // preferences are always restored.
    void TearDown() override
    {
        VellPrefs::setKeepWatching(true);
        VellPrefs::setStartAtLogin(false);
        VellLifecycle::terminate = VellLifecycle::terminateApplication;
        LoginItem::backend = LoginItem::systemBackend;
        LoginItem::status = LoginItem::systemStatus;
        VellRuntime::setTesting(false);
    }
};

// Serves as the monitor's snapshot provider, so start() works from an empty snapshot.
NetSnapshot emptyLook()
{
    return NetSnapshot();
}

// Set in a copy of this test program that runs from a folder whose name is
// not text.
constexpr const char* unnamedChildFlag = "PM_UNNAMED_PROGRAM_CHILD";

} // namespace

TEST_F(Lifecycle, KeepWatchingDecidesWhatClosingTheWindowDoes)
{
    NetMonitor monitor;
    monitor.snapshotProvider = emptyLook;
    // All four combinations are tried. The quit decision is always the opposite of keep-watching,
    // and windowClosed yields the accessory policy only when keep-watching is on.
    for (const bool keep : {true, false}) {
        for (const bool running : {true, false}) {
            VellPrefs::setKeepWatching(keep);
            running ? monitor.start() : monitor.stop();
            EXPECT_EQ(VellLifecycle::shouldQuitWhenWindowCloses(), !keep);
            EXPECT_EQ(VellLifecycle::windowClosed(monitor),
                      keep ? std::optional(ActivationPolicy::accessory) : std::nullopt);
            // The monitor is left as it was.
            EXPECT_EQ(monitor.running(), running);
        }
    }
    EXPECT_EQ(VellLifecycle::windowOpened(), ActivationPolicy::regular);
    monitor.stop();
}

TEST_F(Lifecycle, QuitStopsTheMonitorThenTerminates)
{
    NetMonitor monitor;
    monitor.snapshotProvider = emptyLook;
    monitor.start();
    QStringList calls;
    // Records whether the monitor is still running at the moment of terminate, so the single
    // "terminate" entry shows that quit stops the monitor first.
    VellLifecycle::terminate = [&] { calls.append(monitor.running() ? "terminate while running" : "terminate"); };
    VellLifecycle::quit(monitor);
    EXPECT_EQ(calls, QStringList{"terminate"});
    EXPECT_FALSE(monitor.running());
}

TEST_F(Lifecycle, LoginItemPreferenceFollowsOnlyASuccessfulChange)
{
    const QString hint = QString::fromUtf8(
        " You can also add CRVN Portmoor in System Settings \u2192 General \u2192 Login Items.");
    QList<bool> asked;
    // The preference changes only after the backend returns. When the backend throws, adding gets
    // the Login Items hint appended and removing does not, and the stored value stays as it was in
    // both directions.
    LoginItem::backend = [&](bool on) { asked.append(on); };
    EXPECT_EQ(LoginItem::set(true), std::nullopt);
    EXPECT_TRUE(VellPrefs::startAtLogin());
    EXPECT_EQ(LoginItem::set(false), std::nullopt);
    EXPECT_FALSE(VellPrefs::startAtLogin());
    EXPECT_EQ(asked, (QList<bool>{true, false}));

    LoginItem::backend = [](bool) { throw VellError::refused("Not now."); };
    EXPECT_EQ(LoginItem::set(true), "macOS didn't add the login item: Not now." + hint);
    EXPECT_FALSE(VellPrefs::startAtLogin());
    VellPrefs::setStartAtLogin(true);
    EXPECT_EQ(LoginItem::set(false), "macOS didn't remove the login item: Not now.");
    EXPECT_TRUE(VellPrefs::startAtLogin());

    // While testing the system is never asked, and never believed.
    LoginItem::backend = LoginItem::systemBackend;
    LoginItem::status = [] { return true; };
    EXPECT_TRUE(LoginItem::isEnabledInMacOS());
    VellRuntime::setTesting(true);
    EXPECT_FALSE(LoginItem::isEnabledInMacOS());
    EXPECT_EQ(LoginItem::set(true),
              "macOS didn't add the login item: Login items are never changed while testing." + hint);
    EXPECT_FALSE(QFile::exists(Autostart::filePath()));
}

TEST_F(Lifecycle, LoginItemIsTheAutostartEntryOfThisProgram)
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Sends the autostart entry into the temporary folder, and isEnabledInMacOS then follows that
    // entry.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_FALSE(LoginItem::isEnabledInMacOS());
    EXPECT_EQ(LoginItem::set(true), std::nullopt);
    EXPECT_TRUE(LoginItem::isEnabledInMacOS());
    EXPECT_TRUE(VellPrefs::startAtLogin());
    EXPECT_EQ(LoginItem::set(false), std::nullopt);
    EXPECT_FALSE(LoginItem::isEnabledInMacOS());

    // A config folder the entry cannot be written to: the user is told, and
    // the preference keeps its value.
    ASSERT_TRUE(QDir(dir.path()).mkdir("blocked"));
    qputenv("XDG_CONFIG_HOME", dir.filePath("blocked").toUtf8());
    // A regular file named autostart stands where the folder must go, so the folder cannot be
    // made.
    QFile blocker(dir.filePath("blocked/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto message = LoginItem::set(true);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith("macOS didn't add the login item: The autostart folder " +
                                    dir.filePath("blocked/autostart") + " could not be made."))
        << message->toStdString();
    EXPECT_TRUE(message->endsWith("Login Items."));
    EXPECT_FALSE(VellPrefs::startAtLogin());
    qputenv("XDG_CONFIG_HOME", saved);
}

// The program in a folder whose name is not valid UTF-8 (a byte 0xff): Qt
// then knows no path for it, and the switch must stay off and say why rather
// than store an entry that starts nothing. Runs a copy of this test program
// from such a folder.
TEST_F(Lifecycle, LoginItemRefusesAProgramWhosePathIsNotText)
{
    // Child branch. An empty application path confirms that Qt could not read the folder name.
    if (qEnvironmentVariableIsSet(unnamedChildFlag)) {
        ASSERT_EQ(QCoreApplication::applicationFilePath(), "") << "the folder's name reads as text";
        EXPECT_EQ(LoginItem::set(true),
                  QString::fromUtf8("macOS didn't add the login item: The program's own path could not be read as "
                                    "text, so no autostart entry was written. Move Portmoor to a folder whose name "
                                    "is valid UTF-8. You can also add CRVN Portmoor in System Settings \u2192 "
                                    "General \u2192 Login Items."));
        EXPECT_FALSE(VellPrefs::startAtLogin());
        EXPECT_FALSE(QFile::exists(Autostart::filePath()));
        EXPECT_FALSE(LoginItem::isEnabledInMacOS());
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("copy"));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), dir.filePath("copy/test")));
    // A QString cannot hold the name, so the folder is renamed, entered and
    // removed as bytes (QTemporaryDir could not remove it).
    struct Unnamed {
        QByteArray path;
        ~Unnamed()
        {
            ::unlink((path + "/test").constData());
            ::rmdir(path.constData());
        }
    };
    const Unnamed folder{QFile::encodeName(dir.path()) + "/not\xfftext"};
    ASSERT_EQ(std::rename(QFile::encodeName(dir.filePath("copy")).constData(), folder.path.constData()), 0);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(unnamedChildFlag, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs in the child before the program starts. It changes into the folder so that "./test" is
    // found without holding the path in a QString, and exits with 127 if it cannot get in.
    child.setChildProcessModifier([&folder] {
        if (::chdir(folder.path.constData()) != 0)
            ::_exit(127);
    });
    child.start("./test", {"--gtest_filter=Lifecycle.LoginItemRefusesAProgramWhosePathIsNotText"});
    // Waits up to 120000 ms (two minutes). The filter runs only this test, so the summary line "1
    // test" passed shows that the child actually ran the checking branch and passed.
    const bool finished = child.waitForFinished(120000);
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
