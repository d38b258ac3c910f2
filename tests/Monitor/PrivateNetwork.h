#pragma once

// Real TCP traffic to local addresses that are not loopback, kept in a
// private network namespace the test makes for itself: the test runs again
// inside one, whose only interface is its own loopback device, given two
// documentation addresses (192.0.2.1 and 2001:db8::1) besides 127.0.0.1.
#include "Platform/SocketTable.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <unistd.h>

namespace PrivateNetwork {

inline const QString address4 = QStringLiteral("192.0.2.1");
inline const QString address6 = QStringLiteral("2001:db8::1");

// Set in the copy of a test that runs inside the private namespace.
inline constexpr const char* childFlag = "PM_NETNS_CHILD";

inline bool inside()
{
    return qEnvironmentVariableIsSet(childFlag);
}

inline QString ipTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin", "/usr/bin"});
}

// The options that make a private network namespace; a user who is not
// root also needs a user namespace of their own to be allowed to.
inline QStringList namespaceOptions()
{
    QStringList options{QStringLiteral("--net")};
    if (geteuid() != 0)
        options.prepend(QStringLiteral("--map-root-user"));
    return options;
}

// Runs the current test again inside a new network namespace and checks that
// it passed there; skips it where none can be made or the kernel's socket
// table cannot be read. The caller returns right after.
inline void runCurrentTestInside()
{
    const SocketTable::Look probe = SocketTable::read();
    if (!probe.ok)
        GTEST_SKIP() << "the kernel's socket table cannot be read here (" << probe.failure.toStdString()
                     << "); this test needs its byte counters";
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty() || ipTool().isEmpty())
        GTEST_SKIP() << "unshare and ip (Debian packages util-linux and iproute2) are needed to make a private "
                        "network namespace";
    QProcess tryIt;
    tryIt.setProcessChannelMode(QProcess::MergedChannels);
    tryIt.start(unshare, namespaceOptions() + QStringList{ipTool(), "link", "set", "lo", "up"});
    if (!tryIt.waitForFinished(30000) || tryIt.exitStatus() != QProcess::NormalExit || tryIt.exitCode() != 0)
        GTEST_SKIP() << "no private network namespace can be made here: " << tryIt.readAll().trimmed().toStdString();

    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childFlag, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, namespaceOptions() + QStringList{QCoreApplication::applicationFilePath(),
                                                          QStringLiteral("--gtest_filter=") +
                                                              QString::fromUtf8(info->test_suite_name()) + u'.' +
                                                              QString::fromUtf8(info->name())});
    const bool finished = child.waitForFinished(240000);
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Inside: the loopback device up, with both addresses.
inline void setUp()
{
    ASSERT_TRUE(inside());
    ASSERT_EQ(QProcess::execute(ipTool(), {"link", "set", "lo", "up"}), 0);
    ASSERT_EQ(QProcess::execute(ipTool(), {"addr", "add", address4 + "/24", "dev", "lo"}), 0);
    ASSERT_EQ(QProcess::execute(ipTool(), {"-6", "addr", "add", address6 + "/64", "dev", "lo"}), 0);
}

} // namespace PrivateNetwork
