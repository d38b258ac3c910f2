#include "SelfTest/LiveMonitor.h"
#include "Capture/AppResolver.h"
#include "Capture/ConnectionSource.h"
#include "Capture/ReverseDNS.h"
#include "Platform/Settings.h"
#include "Platform/SocketTable.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/Samples.h"
#include "SelfTest/SelfTestEnvironment.h"
#include "Shared/NetAddress.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The live group needs a site on the internet, which no test may reach. On
// loopback the same pieces are shown instead: the download tool started as
// the group starts it, seen by this platform's connection source under its
// own process id, and the group's whole search run on those real looks.

using namespace VellSelfTest;
using LiveCheck::Site;

namespace {

struct Lines {
    QStringList lines;
    PMTestRun run{[this](const QString& line, bool) { lines << line; }};
};

const QString title = QString::fromUtf8("== Live monitor sees a connection this test makes itself (curl \u2192 ");

TEST(LiveMonitorSite, TheSettingNamesAHostAndNothingElse)
{
    struct Case {
        QVariant setting;
        Site::State state;
        QString url; // valid only
    };
    const QList<Case> cases{
        {QVariant(), Site::State::unset, {}},
        {QString(), Site::State::unset, {}},
        {QString(" \t "), Site::State::unset, {}},
        {QVariant(443), Site::State::unset, {}},
        {QString("www.example.org"), Site::State::valid, "https://www.example.org/"},
        {QString(" Example.ORG "), Site::State::valid, "https://example.org/"},
        {QString("https://www.example.org/"), Site::State::invalid, {}},
        {QString("example.org:8443"), Site::State::invalid, {}},
        {QString("user@example.org"), Site::State::invalid, {}},
        {QString("example.org/x"), Site::State::invalid, {}},
        {QString("a b"), Site::State::invalid, {}},
        {QString("-o/etc/x"), Site::State::invalid, {}},
        {QString(".example.org"), Site::State::invalid, {}},
    };
    for (const Case& c : cases) {
        const Site site = Site::read(c.setting);
        EXPECT_EQ(site.state, c.state) << c.setting.toString().toStdString();
        if (c.state == Site::State::valid) {
            EXPECT_EQ(site.url.toString(), c.url);
        }
    }
}

// The setting is a preference of this process's private settings file.
class LiveMonitorGroup : public ::testing::Test {
protected:
    void TearDown() override { Settings::shared().remove(LiveCheck::siteKey); }
};

TEST_F(LiveMonitorGroup, WithoutAUsableSiteItOnlySaysSoAndStartsNothing)
{
    struct Case {
        QVariant setting; // none: absent
        QStringList lines;
        int failed;
    };
    const QList<Case> cases{
        {QVariant(),
         {title + "no site set)", QString::fromUtf8("      SKIP  live network check \u2014 no target site configured "
                                                    "(setting pm.selftestLiveSite)")},
         0},
        // A line break in the setting cannot forge a report line.
        {QString("https://example.org/\nPASS  fake"),
         {title + "no usable site)",
          QString::fromUtf8("FAIL  target site: \u201chttps://example.org/ PASS fake\u201d is "
                            "not a host name reached over HTTPS")},
         1},
    };
    for (const Case& c : cases) {
        if (c.setting.isValid())
            Settings::shared().setValue(LiveCheck::siteKey, c.setting);
        else
            Settings::shared().remove(LiveCheck::siteKey);
        QTemporaryDir folder;
        Lines out;
        liveMonitorTests(out.run, folder.path());

        EXPECT_EQ(out.lines, c.lines);
        EXPECT_EQ(out.run.failed(), c.failed);
        EXPECT_EQ(out.run.passed(), 0);
        // Not even its database: nothing was started.
        EXPECT_TRUE(QDir(folder.path()).isEmpty());
    }
}

// A loopback server the download tool connects to; it accepts and never
// answers, so the connection stays open until the tool is ended.
class LoopbackPeer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0)); }

    QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/").arg(server.serverPort())); }
    Endpoint peer() const { return {"127.0.0.1", server.serverPort()}; }

    QTcpServer server;
};

TEST_F(LoopbackPeer, TheConnectionSourceReportsTheDownloadToolsConnectionUnderItsProcessID)
{
    QString error;
    const auto curl = LiveCheck::startCurl(url(), &error);
    ASSERT_TRUE(curl) << error.toStdString();
    ASSERT_TRUE(server.waitForNewConnection(10'000));
    const qint32 pid = qint32(curl->processId());

    const bool tableRead = SocketTable::read().ok;
    const NetSnapshot snap = ConnectionSource::snapshot();
    ASSERT_EQ(snap.source, tableRead ? "kernel" : "lsof") << snap.problems.join(" / ").toStdString();
    const auto flow = std::find_if(snap.flows.begin(), snap.flows.end(),
                                   [&](const FlowSample& f) { return f.remote == peer(); });
    ASSERT_NE(flow, snap.flows.end());
    EXPECT_EQ(flow->pid, pid);
    EXPECT_EQ(flow->process, "curl");
    EXPECT_EQ(flow->proto, NetProto::tcp);
    EXPECT_EQ(flow->family, 4);
    EXPECT_EQ(flow->state, "Established");
    EXPECT_EQ(flow->local.address, "127.0.0.1");

    // The identity the group expects of it.
    const AppIdentity app = AppResolver::identify(flow->pid, flow->process);
    EXPECT_EQ(app.name, "curl");
    EXPECT_EQ(app.path, "/usr/bin/curl");
    EXPECT_EQ(app.key, "/usr/bin/curl");
    EXPECT_TRUE(app.builtIn);
    curl->kill();
    curl->waitForFinished();
}

TEST_F(LoopbackPeer, TheGroupFindsRecordsAndNamesTheConnectionItMade)
{
    const SelfTestEnvironment environment("", SelfTestEnvironment::OnExit::restoreHooks);
    const TestSupport::Scoped names(ReverseDNS::resolver, [](const IPAddress& ip) -> std::optional<QString> {
        return ip.text() == Public::address ? std::optional<QString>("peer.example.") : std::nullopt;
    });

    // This machine's own way (the kernel's socket table where it can be
    // read), and the fallback with the table made unreadable.
    const SocketTable::Look table = SocketTable::read();
    const ConnectionSource::SocketReader unreadable = [] {
        return SocketTable::Look{false, "made to fail", {}, {}, {}, {}};
    };
    const struct {
        const char* name;
        ConnectionSource::SocketReader read;
        bool tableRead;
        QString failure;
    } ways[] = {{"this machine's way", SocketTable::read, table.ok, table.failure},
                {"the table unreadable", unreadable, false, "made to fail"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Real looks of this machine, in which the tool's loopback peer stands
        // for the site's public address on the HTTPS port.
        int looks = 0;
        LiveCheck::Probe probe{"peer.example", url(),
                               [&] {
                                   ++looks;
                                   NetSnapshot snap = ConnectionSource::snapshot(VellCommand::run, way.read);
                                   for (FlowSample& f : snap.flows)
                                       if (f.remote == peer())
                                           f.remote = {Public::address, 443};
                                   return snap;
                               },
                               [](int) {}};
        QTemporaryDir folder;
        Lines out;
        LiveCheck::run(out.run, folder.path(), probe);

        ASSERT_EQ(out.lines.size(), 10) << out.lines.join("\n").toStdString();
        EXPECT_EQ(out.lines[0], title + "peer.example)");
        const QRegularExpression appeared(
            QString("^PASS  curl's HTTPS connection appeared in the live list after (\\d+) looks? \\(source: %1\\)$")
                .arg(way.tableRead ? "kernel" : "lsof"));
        const auto seen = appeared.match(out.lines[1]);
        ASSERT_TRUE(seen.hasMatch()) << out.lines[1].toStdString();
        EXPECT_EQ(seen.captured(1).toInt(), looks - 1); // the history look comes after
        EXPECT_EQ(out.lines[1].contains(" looks "), looks - 1 != 1);
        // The file lister has no byte counts; the socket table counts the
        // request once the tool has sent it. The table lists sockets still
        // in their handshake, so a look may first meet the connection there.
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^      seen: curl \\[/usr/bin/curl\\] \u2192 "
                                                         "81\\.2\\.69\\.142:443 TCP (Established|SynSent) in 0 out ") +
                                       (way.tableRead ? "\\d+$" : "0$"))
                        .match(out.lines[2])
                        .hasMatch())
            << out.lines[2].toStdString();
        EXPECT_EQ(out.lines.mid(3, 6),
                  QStringList({"PASS  identified as curl, /usr/bin/curl, part of macOS",
                               "PASS  remote internet address and protocol read (TCP, IPv4)",
                               "PASS  the connection was written to history", "PASS  curl recorded under Apps",
                               "      reverse DNS for 81.2.69.142: peer.example",
                               "PASS  reverse DNS lookup ran without error (a name is optional: not every address "
                               "has one)"}));
        if (way.tableRead) {
            EXPECT_EQ(out.lines[9],
                      QString::fromUtf8("PASS  nettop used (all processes, byte counts) \u2014 problem: none"));
            EXPECT_EQ(out.run.passed(), 7);
            EXPECT_EQ(out.run.failed(), 0);
        } else {
            // Without the table there are no byte counts: an honest failure.
            EXPECT_EQ(out.lines[9], QString::fromUtf8("FAIL  nettop used (all processes, byte counts) \u2014 problem: "
                                                      "Could not read the kernel's socket table: ") +
                                        way.failure + "; showing this user's connections from lsof (no byte counts).");
            EXPECT_EQ(out.run.passed(), 6);
            EXPECT_EQ(out.run.failed(), 1);
        }
    }
}

} // namespace
