// Feeds arbitrary bytes to the kernel socket-list reader, whole, split in
// two receives, and as notices of destroyed sockets, and checks what any result must satisfy: no read outside the
// bytes (the sanitizer builds see that), sockets no more than the messages
// that could hold them, each of a known family, and each note given once.
#include "FuzzTarget.h"

#include "Platform/SockDiag.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkDump(const SockDiag::Dump& dump, std::size_t size, SocketTable::Proto proto)
{
    check(dump.entries.size() <= size / (SockDiag::headerSize + SockDiag::diagMsgSize));
    check(dump.done || dump.error == 0);
    QStringList problems = dump.problems;
    check(problems.removeDuplicates() == 0);
    for (const SockDiag::Entry& e : dump.entries) {
        check(e.family == 4 || e.family == 6);
        check(e.proto == proto);
        // At most the SYN and this side's FIN lie beyond the data.
        check(e.controlAcked <= 2);
        if (proto == SocketTable::Proto::udp)
            check(e.bytesIn == 0 && e.bytesOut == 0 && SockDiag::stateName(proto, e.state).isEmpty());
        check(!SockDiag::addressText(e.family, e.local).isEmpty());
        check(!SockDiag::addressText(e.family, e.remote).isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::span bytes(reinterpret_cast<const std::byte*>(data), size);

    SockDiag::Dump whole;
    SockDiag::parse(bytes, SocketTable::Proto::tcp, 1, whole);
    checkDump(whole, size, SocketTable::Proto::tcp);

    const std::size_t cut = size == 0 ? 0 : std::size_t(data[0]) * 16 % (size + 1);
    // The kernel's notices of destroyed sockets come outside any dump.
    SockDiag::Dump notices;
    SockDiag::parse(bytes, SocketTable::Proto::tcp, 0, notices);
    checkDump(notices, size, SocketTable::Proto::tcp);

    SockDiag::Dump split;
    SockDiag::parse(bytes.first(cut), SocketTable::Proto::udp, 1, split);
    SockDiag::parse(bytes.subspan(cut), SocketTable::Proto::udp, 1, split);
    checkDump(split, size, SocketTable::Proto::udp);
    return 0;
}
