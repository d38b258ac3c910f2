#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <span>

// Which process holds each socket, found through /proc/<pid>/fd. Reading a
// link per open file of every process is what makes a full walk expensive,
// so the map is kept between looks and /proc is read only for what changed:
//
// - A socket already mapped keeps its owner while that process lives: one
//   read of the owner's stat file per look (not per socket) checks that the
//   process id still names the same process (its start time) and refreshes
//   its name. A socket the owner closed while another process still holds it
//   keeps the first owner until that one ends.
// - The owner's program file is read once, when the process is first found,
//   so that a process that ends during or after the look is still known by
//   its program; again only when it takes another name (it may run another
//   program) and while it could not be read.
// - Sockets not yet mapped are looked for in the processes this user may
//   read: first the processes that were not there at the last scan, then
//   those that already own sockets, then the rest, and the scan stops as
//   soon as every one is found.
// - A socket that no readable process held (another user's, a kernel
//   socket) is remembered as a miss and costs nothing in later looks; only
//   new processes are searched for it, and only while a scan runs anyway.
// - A socket or process that ends while it is read is simply left out.
//
// Not thread-safe: one caller at a time.
class SocketOwners {
public:
    struct Wanted {
        quint64 inode = 0;
        quint32 uid = 0; // the socket's owner as the kernel records it
    };
    struct Owner {
        qint32 pid = 0;
        quint64 start = 0; // in clock ticks after boot: tells a reused process id
        QString name;      // the process's command name
        QString program;   // its executable's path; empty when that could not be read
    };
    // What the last update read, for benchmarks and tests.
    struct Counters {
        int statsRead = 0;
        int processesListed = 0;
        int processesScanned = 0;
        int linksRead = 0;
        int programsRead = 0;
    };

    // `procRoot` is where the process table is mounted; `userId` is the
    // effective user: user 0 may read every process, any other only its own.
    explicit SocketOwners(QByteArray procRoot = "/proc", quint32 userId = currentUser());

    // Maps the owners of the sockets of this look; the map forgets sockets
    // that are no longer listed. False when the process table cannot be read
    // at all (then no socket has an owner).
    bool update(std::span<const Wanted> wanted);
    // The owner of a socket of the last update, or null.
    const Owner* owner(quint64 inode) const;
    // Forgets everything, as if no look had happened.
    void forget();
    const Counters& counters() const { return counters_; }

    // The instance the socket table keeps between looks.
    static SocketOwners& shared();
    static quint32 currentUser();

private:
    struct Candidate {
        qint32 pid = 0;
        int rank = 0; // lower is scanned first
        bool isNew = false;
    };

    bool readStat(int procFd, qint32 pid, Owner& into);
    void readProgram(int procFd, Owner& into);
    void scan(int procFd, const Candidate& candidate, QSet<quint64>& unknown);

    // Each entry remembers the last look that listed it; what the current
    // look did not list is dropped at its end.
    struct Process {
        Owner owner;
        quint64 look = 0;
    };
    struct Mapping {
        qint32 pid = 0;
        quint64 look = 0;
    };

    QByteArray procRoot_;
    quint32 userId_ = 0;
    quint64 look_ = 0;
    QHash<qint32, Process> processes_; // the processes that own mapped sockets
    QHash<quint64, Mapping> owners_;   // socket inode -> process id
    QHash<quint64, quint64> misses_;   // socket inode -> look
    QSet<qint32> listed_;              // the process ids of the last scan's listing
    Counters counters_;
};
