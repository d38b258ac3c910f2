#include "Platform/SocketOwners.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace {

// A made-up process table: /proc/<pid>/stat and /proc/<pid>/fd/<n> links,
// laid out as the kernel lays them out.
class FakeProc {
public:
    QByteArray root() const { return QFile::encodeName(dir_.path()); }

    void process(qint32 pid, const QByteArray& name, quint64 start, const std::vector<QByteArray>& links,
                 char state = 'S')
    {
        const QString base = dir_.path() + u'/' + QString::number(pid);
        QDir().mkpath(base + QStringLiteral("/fd"));
        QFile stat(base + QStringLiteral("/stat"));
        ASSERT_TRUE(stat.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Fields 3 to 21, then the start time, then a few more.
        stat.write(QByteArray::number(pid) + " (" + name + ") " + state +
                   " 1 1 1 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 " + QByteArray::number(start) +
                   " 1000 10 18446744073709551615\n");
        for (std::size_t fd = 0; fd < links.size(); ++fd) {
            const QByteArray link = QFile::encodeName(base + QStringLiteral("/fd/") + QString::number(fd));
            ::unlink(link.constData());
            ASSERT_EQ(::symlink(links[fd].constData(), link.constData()), 0);
        }
    }
    // The process's "exe" link; a process without one has no program the
    // look may read.
    void program(qint32 pid, const QByteArray& target)
    {
        const QByteArray link = QFile::encodeName(dir_.path() + u'/' + QString::number(pid) + QStringLiteral("/exe"));
        ::unlink(link.constData());
        ASSERT_EQ(::symlink(target.constData(), link.constData()), 0);
    }
    void end(qint32 pid) { QDir(dir_.path() + u'/' + QString::number(pid)).removeRecursively(); }
    void chown(qint32 pid, quint32 uid)
    {
        const QByteArray path = QFile::encodeName(dir_.path() + u'/' + QString::number(pid));
        ASSERT_EQ(::chown(path.constData(), uid, uid), 0);
    }

private:
    QTemporaryDir dir_;
};

QByteArray socketLink(quint64 inode)
{
    return "socket:[" + QByteArray::number(inode) + "]";
}

qint32 pidOf(const SocketOwners& owners, quint64 inode)
{
    const SocketOwners::Owner* owner = owners.owner(inode);
    return owner ? owner->pid : 0;
}

} // namespace

TEST(SocketOwners, FindsOwnersAndReadsOddNamesAsTheKernelGivesThem)
{
    FakeProc proc;
    proc.process(100, "web (main) x", 5000, {"/dev/null", socketLink(111), "pipe:[5]", socketLink(112)});
    proc.process(200, "odd\nname \xff", 6000, {socketLink(222)});
    proc.process(300, "idle", 7000, {"/dev/null"});
    SocketOwners owners(proc.root(), 0);
    const std::vector<SocketOwners::Wanted> wanted{{111, 0}, {112, 0}, {222, 0}, {333, 0}, {0, 0}};
    EXPECT_TRUE(owners.update(wanted));
    EXPECT_EQ(pidOf(owners, 111), 100);
    EXPECT_EQ(pidOf(owners, 112), 100);
    EXPECT_EQ(pidOf(owners, 222), 200);
    EXPECT_EQ(owners.owner(333), nullptr);
    ASSERT_NE(owners.owner(111), nullptr);
    EXPECT_EQ(owners.owner(111)->name, u"web (main) x");
    EXPECT_EQ(owners.owner(111)->start, 5000u);
    EXPECT_EQ(owners.owner(222)->name, QString::fromUtf8("odd\nname \xef\xbf\xbd"));
    EXPECT_EQ(owners.counters().processesListed, 3);

    // Without a process table there is no owner at all, and the caller is told.
    SocketOwners none(proc.root() + "/missing", 0);
    EXPECT_FALSE(none.update(wanted));
    EXPECT_EQ(none.owner(111), nullptr);
}

TEST(SocketOwners, LaterLooksReadOnlyWhatChanged)
{
    FakeProc proc;
    proc.process(100, "a", 5000, {socketLink(111)});
    proc.process(200, "b", 6000, {socketLink(222)});
    SocketOwners owners(proc.root(), 0);
    std::vector<SocketOwners::Wanted> wanted{{111, 0}, {222, 0}, {999, 0}};
    owners.update(wanted);
    ASSERT_EQ(pidOf(owners, 111), 100);

    // Nothing new, and the miss is not looked for again: one stat per owner.
    owners.update(wanted);
    EXPECT_EQ(owners.counters().statsRead, 2);
    EXPECT_EQ(owners.counters().processesListed, 0);
    EXPECT_EQ(owners.counters().linksRead, 0);
    EXPECT_EQ(pidOf(owners, 222), 200);

    // A renamed process keeps its sockets under its new name.
    proc.process(200, "b2", 6000, {socketLink(222)});
    owners.update(wanted);
    EXPECT_EQ(owners.owner(222)->name, u"b2");

    // A reused process id (another start time) is not the old owner: the
    // socket is looked for again, and found in the new process.
    proc.process(100, "other", 5100, {socketLink(111)});
    owners.update(wanted);
    ASSERT_EQ(pidOf(owners, 111), 100);
    EXPECT_EQ(owners.owner(111)->start, 5100u);
    EXPECT_EQ(owners.owner(111)->name, u"other");

    // An owner that ended takes its sockets with it.
    proc.end(200);
    owners.update(wanted);
    EXPECT_EQ(owners.owner(222), nullptr);

    // A new process is searched for earlier misses while a scan runs anyway,
    // and first.
    proc.process(400, "new", 9000, {socketLink(999), socketLink(444)});
    wanted.push_back({444, 0});
    owners.update(wanted);
    EXPECT_EQ(pidOf(owners, 999), 400);
    EXPECT_EQ(pidOf(owners, 444), 400);
    EXPECT_EQ(owners.counters().processesScanned, 1);

    // A parent that handed its socket to a child and ended, not yet
    // collected: the socket is the child's.
    proc.process(400, "new", 9000, {}, 'Z');
    proc.process(401, "new", 9100, {socketLink(999), socketLink(444)});
    owners.update(wanted);
    EXPECT_EQ(pidOf(owners, 444), 401);

    // Sockets no longer listed are forgotten.
    owners.update(std::vector<SocketOwners::Wanted>{{444, 0}});
    EXPECT_EQ(owners.owner(111), nullptr);
    EXPECT_EQ(pidOf(owners, 444), 401);
}

// The program is read while the process that holds the socket is found, so
// that one that ends right after the look is still known by it; and only
// once for each process, as most looks find the same processes.
TEST(SocketOwners, KnowsEachOwnersProgramFromOneReadOfItsLink)
{
    FakeProc proc;
    proc.process(100, "fetch", 5000, {socketLink(111), socketLink(112)});
    proc.program(100, "/usr/bin/fetch");
    proc.process(200, "tool", 6000, {socketLink(222)});
    proc.program(200, "/opt/tool/bin/tool (deleted)");     // replaced by an update while it runs
    proc.process(300, "guarded", 7000, {socketLink(333)}); // no link to read
    SocketOwners owners(proc.root(), 0);
    const auto program = [&](quint64 inode) {
        const SocketOwners::Owner* owner = owners.owner(inode);
        return owner ? owner->program : QStringLiteral("(no owner)");
    };
    std::vector<SocketOwners::Wanted> wanted{{111, 0}, {222, 0}, {333, 0}};
    owners.update(wanted);
    EXPECT_EQ(program(111), u"/usr/bin/fetch");
    EXPECT_EQ(program(222), u"/opt/tool/bin/tool");
    EXPECT_EQ(program(333), u"");
    EXPECT_EQ(owners.counters().programsRead, 3);

    // Later looks, also one that finds another socket of a known process,
    // read only the link that could not be read, until it can.
    wanted.push_back({112, 0});
    owners.update(wanted);
    EXPECT_EQ(pidOf(owners, 112), 100);
    EXPECT_EQ(program(112), u"/usr/bin/fetch");
    EXPECT_EQ(owners.counters().programsRead, 1);
    proc.program(300, "/usr/sbin/guarded");
    owners.update(wanted);
    EXPECT_EQ(program(333), u"/usr/sbin/guarded");
    owners.update(wanted);
    EXPECT_EQ(owners.counters().programsRead, 0);

    // A process that runs another program (here with another name) and a
    // process id that names a new process are read again.
    proc.process(100, "fetch-helper", 5000, {socketLink(111), socketLink(112)});
    proc.program(100, "/usr/lib/fetch/helper");
    proc.process(200, "other", 6100, {socketLink(222)});
    proc.program(200, "/usr/bin/other");
    owners.update(wanted);
    EXPECT_EQ(program(111), u"/usr/lib/fetch/helper");
    EXPECT_EQ(program(112), u"/usr/lib/fetch/helper");
    EXPECT_EQ(program(222), u"/usr/bin/other");
    EXPECT_EQ(owners.counters().programsRead, 2);
}

TEST(SocketOwners, AnOrdinaryUserLooksOnlyAtItsOwnProcesses)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a process table of two users needs root";
    FakeProc proc;
    proc.process(100, "mine", 5000, {socketLink(111)});
    proc.process(200, "theirs", 6000, {socketLink(222), socketLink(223)});
    proc.chown(100, 4242);
    SocketOwners owners(proc.root(), 4242);
    owners.update(std::vector<SocketOwners::Wanted>{{111, 4242}, {222, 0}, {223, 4242}});
    EXPECT_EQ(pidOf(owners, 111), 100);
    EXPECT_EQ(owners.owner(222), nullptr);
    EXPECT_EQ(owners.owner(223), nullptr); // held by a process of another user
    EXPECT_EQ(owners.counters().processesListed, 1);
}
