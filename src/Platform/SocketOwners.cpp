#include "Platform/SocketOwners.h"

#include "Platform/ProcessPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

// Plain openat/readlinkat/readdir rather than QDir: a scan reads one link per
// open file, and the per-entry cost of QDir (file-info objects, text
// conversion) would be larger than the system calls themselves.

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::optional<qint32> pidOf(const char* name)
{
    qint32 pid = 0;
    const char* end = name + std::strlen(name);
    const auto [rest, error] = std::from_chars(name, end, pid);
    if (error != std::errc() || rest != end || pid < 1 || name[0] == '+')
        return std::nullopt;
    return pid;
}

// "socket:[12345]" -> 12345
std::optional<quint64> socketInode(const char* link, std::size_t size)
{
    static constexpr char prefix[] = "socket:[";
    constexpr std::size_t prefixSize = sizeof prefix - 1;
    if (size < prefixSize + 2 || std::memcmp(link, prefix, prefixSize) != 0 || link[size - 1] != ']')
        return std::nullopt;
    quint64 inode = 0;
    const auto [rest, error] = std::from_chars(link + prefixSize, link + size - 1, inode);
    if (error != std::errc() || rest != link + size - 1)
        return std::nullopt;
    return inode;
}

} // namespace

SocketOwners::SocketOwners(QByteArray procRoot, quint32 userId) : procRoot_(std::move(procRoot)), userId_(userId) {}

quint32 SocketOwners::currentUser()
{
    return quint32(::geteuid());
}

SocketOwners& SocketOwners::shared()
{
    static SocketOwners owners;
    return owners;
}

const SocketOwners::Owner* SocketOwners::owner(quint64 inode) const
{
    const auto found = owners_.constFind(inode);
    if (found == owners_.cend())
        return nullptr;
    const auto process = processes_.constFind(found->pid);
    return process == processes_.cend() ? nullptr : &process->owner;
}

void SocketOwners::forget()
{
    processes_.clear();
    owners_.clear();
    misses_.clear();
    listed_.clear();
}

// The stat file holds the command name in parentheses as field 2 (the same
// text /proc/<pid>/comm gives, without its newline) and the start time as
// field 22. The name may itself hold parentheses and spaces, so the fields
// after it are counted from the last ')'.
bool SocketOwners::readStat(int procFd, qint32 pid, Owner& into)
{
    ++counters_.statsRead;
    char path[32];
    std::snprintf(path, sizeof path, "%d/stat", pid);
    const Fd file(::openat(procFd, path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return false;
    std::array<char, 1024> buffer;
    ssize_t size = 0;
    do
        size = ::read(file.get(), buffer.data(), buffer.size());
    while (size < 0 && errno == EINTR);
    if (size <= 0)
        return false;
    const std::string_view text(buffer.data(), std::size_t(size));
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    // Field 3 is the state. A process that has ended holds no sockets,
    // though its stat file stays until its parent collects it; a socket it
    // handed to a child must be looked for in the child.
    if (close + 2 < text.size() && (text[close + 2] == 'Z' || text[close + 2] == 'X'))
        return false;
    // Fields 3 to 22 follow the name, one space before each.
    std::size_t at = close + 1;
    for (int field = 3; field < 22; ++field) {
        at = text.find(' ', at + 1);
        if (at == std::string_view::npos)
            return false;
    }
    quint64 start = 0;
    const char* first = text.data() + at + 1;
    const char* last = text.data() + text.size();
    if (const auto [rest, error] = std::from_chars(first, last, start);
        error != std::errc() || (rest != last && *rest != ' ' && *rest != '\n'))
        return false;
    into.pid = pid;
    into.start = start;
    into.name = QString::fromUtf8(text.data() + open + 1, qsizetype(close - open - 1));
    return true;
}

void SocketOwners::readProgram(int procFd, Owner& into)
{
    ++counters_.programsRead;
    char path[32];
    std::snprintf(path, sizeof path, "%d/exe", into.pid);
    into.program = ProcessPath::executableLink(procFd, path).value_or(QString());
}

void SocketOwners::scan(int procFd, const Candidate& candidate, QSet<quint64>& unknown)
{
    char path[32];
    std::snprintf(path, sizeof path, "%d/fd", candidate.pid);
    const int dirFd = ::openat(procFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return; // gone, or not ours to read
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    ++counters_.processesScanned;
    std::vector<quint64> found;
    std::array<char, 64> link;
    while (!unknown.isEmpty() || (candidate.isNew && !misses_.isEmpty())) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (entry->d_name[0] == '.')
            continue;
        ++counters_.linksRead;
        const ssize_t size = ::readlinkat(dirFd, entry->d_name, link.data(), link.size());
        if (size <= 0 || std::size_t(size) >= link.size())
            continue; // closed meanwhile, or not a socket
        const auto inode = socketInode(link.data(), std::size_t(size));
        if (!inode)
            continue;
        if (unknown.remove(*inode) || (candidate.isNew && misses_.remove(*inode)))
            found.push_back(*inode);
    }
    ::closedir(dir);
    if (found.empty())
        return;
    Owner owner;
    // A process that ended during the scan owns nothing: its sockets are left
    // out of this look.
    if (!readStat(procFd, candidate.pid, owner))
        return;
    // A process that already owns sockets was checked at the start of this
    // look: its program is the one read then.
    const auto known = processes_.constFind(candidate.pid);
    if (known != processes_.cend() && known->owner.start == owner.start && known->owner.name == owner.name)
        owner.program = known->owner.program;
    else
        readProgram(procFd, owner);
    processes_.insert(candidate.pid, {owner, look_});
    for (const quint64 inode : found)
        owners_.insert(inode, {candidate.pid, look_});
}

bool SocketOwners::update(std::span<const Wanted> wanted)
{
    counters_ = {};
    ++look_;
    const Fd proc(::open(procRoot_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (proc.get() < 0) {
        forget();
        return false;
    }

    // Mark what this look lists; sockets neither mapped nor missed yet are
    // the ones to look for. Another user's processes cannot be read: their
    // sockets are not looked for at all.
    const bool readsAll = userId_ == 0;
    const auto mayRead = [&](const Wanted& w) { return readsAll || w.uid == userId_; };
    QSet<quint64> unknown;
    QSet<quint32> unknownUsers;
    qint32 lastPid = 0; // a process's sockets mostly come one after another
    for (const Wanted& w : wanted) {
        if (w.inode == 0)
            continue;
        if (const auto mapped = owners_.find(w.inode); mapped != owners_.end()) {
            mapped->look = look_;
            if (mapped->pid != lastPid) {
                lastPid = mapped->pid;
                if (const auto process = processes_.find(lastPid); process != processes_.end())
                    process->look = look_;
            }
        } else if (const auto missed = misses_.find(w.inode); missed != misses_.end()) {
            *missed = look_;
        } else if (mayRead(w)) {
            unknown.insert(w.inode);
            unknownUsers.insert(w.uid);
        }
    }
    owners_.removeIf([&](const auto& entry) { return entry.value().look != look_; });
    misses_.removeIf([&](const auto& entry) { return entry.value() != look_; });

    // Keep only the owners still needed, and check that each is still the
    // same process: its sockets are looked for again when it is not.
    QSet<qint32> ended;
    for (auto it = processes_.begin(); it != processes_.end();) {
        Owner now;
        if (it->look != look_) {
            it = processes_.erase(it);
        } else if (!readStat(proc.get(), it.key(), now) || now.start != it->owner.start) {
            ended.insert(it.key());
            it = processes_.erase(it);
        } else {
            // A process may rename itself or run another program, which
            // mostly comes with another name: the program is read again
            // then, and while it could not be read.
            if (now.name != it->owner.name) {
                it->owner.name = now.name;
                readProgram(proc.get(), it->owner);
            } else if (it->owner.program.isEmpty()) {
                readProgram(proc.get(), it->owner);
            }
            ++it;
        }
    }
    if (!ended.isEmpty()) {
        owners_.removeIf([&](const auto& entry) { return ended.contains(entry.value().pid); });
        for (const Wanted& w : wanted) {
            if (w.inode != 0 && mayRead(w) && !owners_.contains(w.inode) && !misses_.contains(w.inode)) {
                unknown.insert(w.inode);
                unknownUsers.insert(w.uid);
            }
        }
    }
    if (unknown.isEmpty())
        return true;

    // The candidates, cheapest to find the unknown sockets in first.
    std::vector<Candidate> candidates;
    QSet<qint32> listed;
    {
        const int listFd = ::dup(proc.get());
        DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            return true;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const auto pid = pidOf(entry->d_name);
            if (!pid)
                continue;
            struct stat info;
            if (::fstatat(proc.get(), entry->d_name, &info, 0) != 0)
                continue;
            if (!readsAll && info.st_uid != userId_)
                continue;
            listed.insert(*pid);
            Candidate c{*pid, 0, !listed_.contains(*pid)};
            c.rank = c.isNew ? 0 : processes_.contains(*pid) ? 1 : 2;
            // Sockets mostly belong to processes of the user that made them.
            if (!unknownUsers.contains(info.st_uid))
                c.rank += 3;
            candidates.push_back(c);
        }
        ::closedir(dir);
    }
    counters_.processesListed = int(candidates.size());
    listed_ = std::move(listed);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });

    for (const Candidate& candidate : candidates) {
        if (unknown.isEmpty()) {
            if (misses_.isEmpty())
                break;
            if (!candidate.isNew)
                continue;
        }
        scan(proc.get(), candidate, unknown);
    }
    for (const quint64 inode : std::as_const(unknown))
        misses_.insert(inode, look_);
    return true;
}
