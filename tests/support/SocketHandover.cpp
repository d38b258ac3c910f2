// A client whose connection changes owner halfway, for the monitor's tests:
//
//   pm_socket_handover fork|exec|rename <address> <port> <before> <after>
//
// It connects, sends `before` bytes and waits for one byte from the server.
// Then the connection changes owner: `fork` hands it to a child and the
// parent exits (the child goes on once it is on its own), `exec` replaces
// the program (its name becomes "exe"), `rename` gives the process the name
// "renamed". The new owner sends `after` bytes, waits for one more byte and
// exits, which closes the connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool sendAll(int fd, long long size)
{
    const std::vector<char> chunk(64 * 1024, 'h');
    for (long long sent = 0; sent < size;) {
        const ssize_t n = ::send(fd, chunk.data(), size_t(std::min<long long>(size - sent, chunk.size())), 0);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

bool awaitByte(int fd)
{
    char byte = 0;
    return ::recv(fd, &byte, 1, 0) == 1;
}

int finish(int fd, long long after)
{
    return sendAll(fd, after) && awaitByte(fd) ? 0 : 1;
}

int connectTo(const char* address, int port)
{
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET, address, &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(uint16_t(port));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&v4), sizeof v4) == 0 ? fd : -1;
    }
    if (::inet_pton(AF_INET6, address, &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(uint16_t(port));
        const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
        return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&v6), sizeof v6) == 0 ? fd : -1;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "continue") == 0)
        return finish(std::atoi(argv[2]), std::atoll(argv[3]));
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s fork|exec|rename <address> <port> <before> <after>\n", argv[0]);
        return 2;
    }
    const std::string how = argv[1];
    const int fd = connectTo(argv[2], std::atoi(argv[3]));
    const long long before = std::atoll(argv[4]);
    const long long after = std::atoll(argv[5]);
    if (fd < 0 || !sendAll(fd, before) || !awaitByte(fd))
        return 1;
    if (how == "fork") {
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child != 0)
            _exit(child > 0 ? 0 : 1);
        while (::getppid() == parent)
            ::usleep(1000);
        return finish(fd, after);
    }
    if (how == "exec") {
        const std::string descriptor = std::to_string(fd), rest = std::to_string(after);
        ::execl("/proc/self/exe", argv[0], "continue", descriptor.c_str(), rest.c_str(), nullptr);
        return 1;
    }
    if (how == "rename") {
        ::prctl(PR_SET_NAME, "renamed");
        return finish(fd, after);
    }
    return 2;
}
