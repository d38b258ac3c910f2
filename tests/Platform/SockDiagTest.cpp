/*
 * Builds socket-diagnostic replies byte by byte and checks what SockDiag makes of them: parse,
 * markOpened, addressText, stateName, mayHideFin and settle. The helpers nest. tcpInfo fills a TCP
 * info body, attribute wraps it in a four-byte-aligned length and type, socketMessage lays out the
 * socket record around it, and message adds the 16-byte header. Most tests hand the bytes to parse
 * with sequence 1, the default of message. They then inspect the Dump's entries, done flag, error
 * and notes. The last tests drive markOpened and settle on hand-made entries, with no bytes at
 * all.
 */
#include "Platform/SockDiag.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

namespace {

using SocketTable::Proto;

// Copies the value's bytes in host order, the order the headers and counters are read in;
// raw(quint16(8)) gives two bytes.
template <typename T>
QByteArray raw(T value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}

// Appends zero bytes until the size is a multiple of four: 5 bytes become 8, and an empty array
// stays empty.
QByteArray padded(QByteArray bytes)
{
    while (bytes.size() % 4)
        bytes.append('\0');
    return bytes;
}

// The length counts the 4-byte attribute header plus the payload but not the padding, so
// attribute(7, "x") claims 5 and takes 8 bytes. A claimedLength of 0 or 400 lets a test write a
// length that does not fit.
QByteArray attribute(quint16 type, const QByteArray& payload, int claimedLength = -1)
{
    const auto length = quint16(claimedLength >= 0 ? claimedLength : 4 + payload.size());
    return padded(raw(length) + raw(type) + payload);
}

// A TCP info attribute's body. Unless told, every byte acknowledged was data
// sent once.
QByteArray tcpInfo(quint64 acked, quint64 received, qsizetype size = 232, std::optional<quint64> sent = {},
                   quint64 resent = 0, quint32 inFlight = 0)
{
    // Any size may be asked for; 200 and 104 stand for shorter info bodies, which lack the later
    // fields.
    QByteArray info(size, '\0');
    std::memcpy(info.data() + SockDiag::unackedOffset, &inFlight, 4);
    // Each group of counters is written only when the body reaches the size that holds it, so a
    // short body carries only the unacknowledged count.
    if (size >= qsizetype(SockDiag::infoWithCounters)) {
        std::memcpy(info.data() + SockDiag::bytesAckedOffset, &acked, 8);
        std::memcpy(info.data() + SockDiag::bytesReceivedOffset, &received, 8);
    }
    if (size >= qsizetype(SockDiag::infoWithSent)) {
        const quint64 sentBytes = sent.value_or(acked);
        std::memcpy(info.data() + SockDiag::bytesSentOffset, &sentBytes, 8);
        std::memcpy(info.data() + SockDiag::bytesRetransOffset, &resent, 8);
    }
    return info;
}

// An inet_diag_msg for 127.0.0.1:<localPort> -> 127.0.0.2:443 (or ::1 -> ::2).
QByteArray socketMessage(quint8 family, quint8 state, quint16 localPort, quint32 inode,
                         const QByteArray& attributes = {})
{
    QByteArray body(SockDiag::diagMsgSize, '\0');
    body[0] = char(family);
    body[1] = char(state);
    // Ports are written big-endian, most significant byte first: 5000 gives 0x13 then 0x88.
    body[4] = char(localPort >> 8);
    body[5] = char(localPort & 0xff);
    body[6] = char(443 >> 8);
    body[7] = char(443 & 0xff);
    // An IPv4 address fills the first four bytes of its 16-byte field, source at offset 8 and
    // destination at 24. For IPv6 only the last byte is set, which makes ::1 and ::2.
    if (family == SockDiag::familyInet) {
        body[8] = 127, body[11] = 1;
        body[24] = 127, body[27] = 2;
    } else {
        body[23] = 1;
        body[39] = 2;
    }
    // The uid and inode follow in host order at offsets 64 and 68.
    const quint32 uid = 1000;
    std::memcpy(body.data() + 64, &uid, 4);
    std::memcpy(body.data() + 68, &inode, 4);
    return body + attributes;
}

// The header holds length, type, flags, sequence and a zero port id. The length defaults to the
// header plus payload and is not padded, and flags default to flagMulti. claimedLength lets a test
// write a false length.
QByteArray message(quint16 type, const QByteArray& payload, quint32 sequence = 1, int claimedLength = -1,
                   quint16 flags = SockDiag::flagMulti)
{
    const auto length = quint32(claimedLength >= 0 ? claimedLength : int(SockDiag::headerSize) + payload.size());
    return padded(raw(length) + raw(type) + raw(flags) + raw(sequence) + raw(quint32(0)) + payload);
}

// The end-of-dump message carries a 4-byte error; the tests expect done(-EINTR) to come back as
// the positive EINTR.
QByteArray done(qint32 error = 0)
{
    return message(SockDiag::msgDone, raw(error));
}

// A socket in state 1 on port 5000 whose info counts nothing, wrapped as a dump message.
QByteArray tcp(quint32 inode, const QByteArray& attributes = attribute(SockDiag::attrInfo, tcpInfo(0, 0)))
{
    return message(SockDiag::sockDiagByFamily, socketMessage(SockDiag::familyInet, 1, 5000, inode, attributes));
}

// Sequence 1 matches message's default. In the "another dump's messages" case, a message with
// sequence 7 leaves no entry and no note.
SockDiag::Dump parse(const QByteArray& bytes, Proto proto = Proto::tcp)
{
    SockDiag::Dump dump;
    SockDiag::parse(std::as_bytes(std::span(bytes.constData(), size_t(bytes.size()))), proto, 1, dump);
    return dump;
}

} // namespace

TEST(SockDiag, ReadsSocketsWithTheirCountersAndAddresses)
{
    // Attribute type 7 comes before the info, so the parse must step over an attribute it does not
    // read.
    QByteArray bound = socketMessage(SockDiag::familyInet, 1, 5000, 11,
                                     attribute(7, "x") + attribute(SockDiag::attrInfo, tcpInfo(3000, 4000)));
    const quint32 device = 3;
    std::memcpy(bound.data() + SockDiag::deviceOffset, &device, 4);
    // The second record uses the other message type and has no attributes, so it lists a socket
    // whose counted flag stays false.
    const QByteArray bytes = message(SockDiag::sockDiagByFamily, bound) +
                             message(SockDiag::tcpDiagGetSock, socketMessage(SockDiag::familyInet6, 10, 8080, 12)) +
                             done();
    const SockDiag::Dump dump = parse(bytes);
    EXPECT_TRUE(dump.done);
    EXPECT_EQ(dump.error, 0);
    EXPECT_TRUE(dump.problems.isEmpty()) << dump.problems.join(' ').toStdString();
    ASSERT_EQ(dump.entries.size(), 2u);
    const SockDiag::Entry& first = dump.entries[0];
    EXPECT_EQ(first.family, 4);
    EXPECT_EQ(first.inode, 11u);
    EXPECT_EQ(first.uid, 1000u);
    EXPECT_EQ(first.localPort, 5000);
    EXPECT_EQ(first.remotePort, 443);
    EXPECT_EQ(first.bytesOut, 3000u);
    EXPECT_EQ(first.bytesIn, 4000u);
    EXPECT_TRUE(first.counted);
    EXPECT_EQ(first.device, 3u);
    EXPECT_EQ(SockDiag::addressText(first.family, first.local), u"127.0.0.1");
    EXPECT_EQ(SockDiag::addressText(first.family, first.remote), u"127.0.0.2");
    EXPECT_EQ(SockDiag::stateName(first.proto, first.state), u"Established");
    const SockDiag::Entry& second = dump.entries[1];
    EXPECT_EQ(second.family, 6);
    EXPECT_EQ(SockDiag::addressText(second.family, second.local), u"::1");
    EXPECT_EQ(SockDiag::stateName(second.proto, second.state), u"Listen");
    EXPECT_FALSE(second.counted);
    // addressText on an empty address gives "*" for either family, and stateName of an unknown UDP
    // state gives an empty string.
    EXPECT_EQ(SockDiag::addressText(4, {}), u"*");
    EXPECT_EQ(SockDiag::addressText(6, {}), u"*");
    EXPECT_EQ(SockDiag::stateName(Proto::udp, 7), u"");
}

// The kernel counts the SYN and each FIN as a byte; what a user reads is the
// data. Figures as a loopback exchange of a 12-byte request and a 5,000-byte
// answer gave them.
TEST(SockDiag, CountsTheDataWithoutTheSynAndFin)
{
    // Each case gives the acked and received counters and expects the data counts and the control
    // bytes found in the acknowledgement. For "opened, request acknowledged", acked 13 with sent
    // 12 gives out 12 and one control byte, the SYN. For "own FIN acknowledged", acked 14 gives
    // out 12 and two control bytes.
    const struct {
        const char* what;
        quint8 state;
        QByteArray info;
        quint64 in, out;
        quint8 controlAcked;
        bool mayHoldSyn = false;
    } cases[] = {
        {"opened, request acknowledged", 1, tcpInfo(13, 5000, 232, 12), 5000, 12, 1},
        {"taken in, answer acknowledged", 1, tcpInfo(5000, 12, 232, 5000), 12, 5000, 0},
        {"peer's FIN came (close-wait)", 8, tcpInfo(13, 5001, 232, 12), 5000, 12, 1},
        {"peer's FIN came (last-ack)", 9, tcpInfo(5000, 13, 232, 5000), 12, 5000, 0},
        {"both FINs sent (closing)", 11, tcpInfo(13, 5001, 232, 12), 5000, 12, 1},
        {"own FIN acknowledged (fin-wait-2)", 5, tcpInfo(14, 5000, 232, 12), 5000, 12, 2},
        {"closed in order, opened", 7, tcpInfo(14, 5001, 232, 12), 5001, 12, 2},
        {"closed in order, taken in", 7, tcpInfo(5001, 13, 232, 5000), 13, 5000, 1},
        {"sent again", 1, tcpInfo(13, 0, 232, 20, 8), 0, 12, 1},
        {"in flight", 1, tcpInfo(501, 0, 232, 4000, 0, 3), 0, 501, 0, true},
        {"SYN in flight", 2, tcpInfo(0, 0, 232, 0, 0, 1), 0, 0, 0},
        {"fewer sent than acknowledged", 1, tcpInfo(1000, 0, 232, 0), 0, 998, 2},
        {"nothing yet", 2, tcpInfo(0, 0, 232, 0), 0, 0, 0},
        {"peer's FIN before any data", 8, tcpInfo(0, 1, 232, 0), 0, 0, 0},
        {"kernel without the sent counters", 8, tcpInfo(14, 5001, 200), 5000, 14, 0},
    };
    // A state that shows the peer's FIN (8, 9, 11) takes one byte off received: 5001 gives in
    // 5000. In state 7 the tests expect 5001 unchanged. With sent 0 but 1000 acknowledged, out is
    // 998 and both control bytes are counted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A lone message with no end message still yields its entry.
        const SockDiag::Dump dump = parse(message(SockDiag::sockDiagByFamily,
                                                  socketMessage(SockDiag::familyInet, c.state, 5000, 1,
                                                                attribute(SockDiag::attrInfo, c.info))));
        ASSERT_EQ(dump.entries.size(), 1u);
        EXPECT_EQ(dump.entries[0].bytesIn, c.in);
        EXPECT_EQ(dump.entries[0].bytesOut, c.out);
        // With data in flight, acked 501 against sent 4000, the SYN cannot be told apart. So
        // controlAcked is 0 and ackedMayHoldSyn is set, leaving the SYN for markOpened to take
        // off.
        EXPECT_EQ(dump.entries[0].controlAcked, c.controlAcked);
        EXPECT_EQ(dump.entries[0].ackedMayHoldSyn, c.mayHoldSyn);
    }
}

// A socket on a listener's port took its connection in; any other opened
// it, and while its data is in flight what the peer acknowledged holds its
// SYN.
TEST(SockDiag, TakesTheSynOffTheSocketsThisSideOpened)
{
    // Sets just the fields these cases vary, leaving the rest of the Entry at its defaults.
    const auto entry = [](quint8 family, std::array<quint8, 16> local, quint16 port, quint8 state, quint64 out,
                          bool mayHoldSyn) {
        SockDiag::Entry e;
        e.family = family;
        e.local = local;
        e.localPort = port;
        e.state = state;
        e.bytesOut = out;
        e.ackedMayHoldSyn = mayHoldSyn;
        return e;
    };
    // Listeners at any address match that port on every local address of their own family only.
    // 443 matches first:443, and the IPv6 listener on 9000 does not claim the IPv4 socket on 9000.
    const std::array<quint8, 16> any{}, first{127, 0, 0, 1}, second{127, 0, 0, 2};
    std::vector<SockDiag::Entry> entries{
        entry(4, any, 443, SockDiag::stateListen, 0, false),
        entry(4, first, 8080, SockDiag::stateListen, 0, false),
        entry(6, any, 9000, SockDiag::stateListen, 0, false),
        entry(4, first, 443, 1, 500, true),   // taken in
        entry(4, first, 40000, 1, 501, true), // opened, data in flight
        entry(4, first, 40001, 1, 12, false), // opened, nothing in flight
        entry(4, second, 8080, 1, 501, true), // the listener is on another address
        entry(4, first, 8080, 1, 500, true),  // taken in
        entry(4, first, 9000, 1, 501, true),  // the listener is of the other family
        entry(6, second, 9000, 8, 500, true), // taken in, over IPv6
    };
    SockDiag::Entry udp = entry(4, first, 40002, 7, 0, false);
    udp.proto = Proto::udp;
    entries.push_back(udp);
    // Only sockets judged opened with ackedMayHoldSyn lose one byte: 501 becomes 500. Taken-in
    // sockets keep 500, 12 with nothing in flight stays 12, and listeners and the UDP entry are
    // never opened.
    SockDiag::markOpened(entries);
    const struct {
        bool opened;
        quint64 out;
    } expected[] = {{false, 0},  {false, 0},   {false, 0},  {false, 500}, {true, 500}, {true, 12},
                    {true, 500}, {false, 500}, {true, 500}, {false, 500}, {false, 0}};
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].opened, expected[i].opened);
        EXPECT_EQ(entries[i].bytesOut, expected[i].out);
    }
}

TEST(SockDiag, WritesAddressesAsTheCLibraryDoes)
{
    // Each address goes through inet_pton and must come back exactly as written: dotted quads
    // without leading zeros, and for IPv6 the compressed form with "::" and the mapped IPv4 tail.
    for (const char* text : {"1.2.3.4", "10.0.0.255", "100.20.3.0", "255.255.255.255", "0.0.0.1", "192.168.10.99"}) {
        std::array<quint8, 16> address{};
        ASSERT_EQ(::inet_pton(AF_INET, text, address.data()), 1);
        EXPECT_EQ(SockDiag::addressText(4, address), QLatin1String(text));
    }
    for (const char* text : {"::ffff:127.0.0.1", "2001:db8::1", "fe80::1:2"}) {
        std::array<quint8, 16> address{};
        ASSERT_EQ(::inet_pton(AF_INET6, text, address.data()), 1);
        EXPECT_EQ(SockDiag::addressText(6, address), QLatin1String(text));
    }
}

TEST(SockDiag, TurnsMalformedRepliesIntoNotes)
{
    // One whole socket message with no end message, used as a prefix or suffix for the broken
    // inputs.
    const QByteArray ok = tcp(1);
    struct Case {
        const char* name;
        QByteArray bytes;
        std::size_t entries;
        bool done;
        int error;
        const char* problem; // part of the one expected note, or null for none
        bool shortInfo = false;
    };
    // Expect EPROTO when an error message lacks its code. An error of 0 is an acknowledgement, so
    // it ends the reply without an error. Entries read before a kernel error are kept.
    const Case cases[] = {
        {"empty", {}, 0, false, 0, nullptr},
        {"header cut short", ok.left(10), 0, false, 0, "cut short"},
        {"message cut short", ok.left(ok.size() - 8), 0, false, 0, "impossible length"},
        {"length beyond the buffer", message(20, socketMessage(2, 1, 1, 1), 1, 4096), 0, false, 0, "impossible length"},
        {"length below the header", message(20, socketMessage(2, 1, 1, 1), 1, 8) + ok, 0, false, 0,
         "impossible length"},
        {"kernel error", ok + message(SockDiag::msgError, raw(qint32(-EPERM))), 1, true, EPERM, nullptr},
        {"error without its code", message(SockDiag::msgError, {}), 0, true, EPROTO, nullptr},
        {"acknowledgement", message(SockDiag::msgError, raw(qint32(0))), 0, true, 0, nullptr},
        {"end with an error", done(-EINTR), 0, true, EINTR, nullptr},
        {"socket message too short", message(20, QByteArray(40, '\0')) + done(), 0, true, 0, "too short"},
        {"unknown family", message(20, socketMessage(7, 1, 1, 1)) + done(), 0, true, 0, "unknown address family"},
        {"attribute past the message", tcp(1, attribute(SockDiag::attrInfo, tcpInfo(1, 2), 400)) + done(), 1, true, 0,
         "malformed attribute"},
        {"zero-length attribute", tcp(1, attribute(9, "abcd", 0) + attribute(SockDiag::attrInfo, tcpInfo(1, 2))), 1,
         false, 0, "malformed attribute"},
        {"short tcp info", tcp(1, attribute(SockDiag::attrInfo, tcpInfo(1, 2, 104))) + done(), 1, true, 0, nullptr,
         true},
        {"messages after the end", ok + done() + tcp(2), 1, true, 0, "after the end"},
        {"another dump's messages", message(20, socketMessage(2, 1, 1, 9), 7) + ok, 1, false, 0, nullptr},
        {"dump interrupted", message(20, socketMessage(2, 1, 1, 1), 1, -1, SockDiag::flagDumpInterrupted), 1, false, 0,
         "changed while it was read"},
        {"overrun", message(SockDiag::msgOverrun, {}), 0, false, 0, "dropped part"},
        {"unknown kind", message(77, "abcd"), 0, false, 0, "unknown kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SockDiag::Dump dump = parse(c.bytes);
        EXPECT_EQ(dump.entries.size(), c.entries);
        EXPECT_EQ(dump.done, c.done);
        EXPECT_EQ(dump.error, c.error);
        EXPECT_EQ(dump.shortInfo, c.shortInfo);
        // Each broken input must give exactly one note, holding the quoted words.
        if (c.problem) {
            ASSERT_EQ(dump.problems.size(), 1) << dump.problems.join(' ').toStdString();
            EXPECT_TRUE(dump.problems[0].contains(QLatin1String(c.problem))) << dump.problems[0].toStdString();
        } else {
            EXPECT_TRUE(dump.problems.isEmpty()) << dump.problems.join(' ').toStdString();
        }
        // Where info was short or a note was made, every entry that was still kept must count zero
        // bytes in and out, for example the socket whose attribute runs past its message.
        if (c.shortInfo || c.problem) {
            for (const SockDiag::Entry& e : dump.entries)
                EXPECT_EQ(e.bytesIn + e.bytesOut, 0u);
        }
    }
}

TEST(SockDiag, GivesUdpNoCountersAndEachNoteOnce)
{
    // UDP sockets carry no TCP info worth reading, even when an attribute of
    // that number is there.
    const QByteArray udp = message(20, socketMessage(SockDiag::familyInet, 7, 53, 5,
                                                     attribute(SockDiag::attrInfo, tcpInfo(9, 9))));
    // Two UDP sockets are kept, uncounted. Both 8-byte records are too short, and that yields a
    // single note, not one per message.
    const SockDiag::Dump dump = parse(udp + udp + message(20, QByteArray(8, '\0')) + message(20, QByteArray(8, '\0')),
                                      Proto::udp);
    ASSERT_EQ(dump.entries.size(), 2u);
    EXPECT_EQ(dump.entries[0].proto, Proto::udp);
    EXPECT_EQ(dump.entries[0].bytesIn + dump.entries[0].bytesOut, 0u);
    EXPECT_EQ(dump.problems.size(), 1);
}

// A notice of a destroyed socket is a socket message outside any dump
// (sequence 0, no inode), read by the same parser; the cookie tells which
// socket it was.
TEST(SockDiag, ReadsTheCookieAndTheNoticesOfDestroyedSockets)
{
    // State 7, inode 0 and sequence 0 match a notice; the info still counts 7 out and 9 in.
    QByteArray body = socketMessage(SockDiag::familyInet6, 7, 5000, 0, attribute(SockDiag::attrInfo, tcpInfo(7, 9)));
    const quint64 cookie = 0x1122334455667788ULL;
    // The two 4-byte copies lay the 64-bit value down in memory order, so the parsed cookie must
    // equal it whole.
    std::memcpy(body.data() + SockDiag::cookieOffset, &cookie, 4);
    std::memcpy(body.data() + SockDiag::cookieOffset + 4, reinterpret_cast<const char*>(&cookie) + 4, 4);
    // Flags 0 and sequence 0 here, and parse is also given 0, so these messages are accepted
    // without a dump.
    const QByteArray notices = message(SockDiag::sockDiagByFamily, body, 0, -1, 0) +
                               message(SockDiag::sockDiagByFamily, socketMessage(SockDiag::familyInet, 7, 1, 0), 0, -1,
                                       0);
    SockDiag::Dump dump;
    SockDiag::parse(std::as_bytes(std::span(notices.constData(), size_t(notices.size()))), Proto::tcp, 0, dump);
    // No end message came, so done stays false. The second notice has no cookie and reads as 0.
    EXPECT_FALSE(dump.done);
    EXPECT_TRUE(dump.problems.isEmpty()) << dump.problems.join(' ').toStdString();
    ASSERT_EQ(dump.entries.size(), 2u);
    EXPECT_EQ(dump.entries[0].cookie, cookie);
    EXPECT_EQ(dump.entries[0].inode, 0u);
    EXPECT_EQ(dump.entries[0].bytesOut, 7u);
    EXPECT_EQ(dump.entries[0].bytesIn, 9u);
    EXPECT_EQ(dump.entries[1].cookie, 0u);
}

// The kernel reads the state before it takes the socket's lock and the
// counters after: a reading that does not show the peer's FIN may still
// count it. A second reading, taken after it, settles it: the FIN shown with
// the same count was in the first; not shown, it was not; no second reading,
// or one that cannot tell, keeps the last byte back. Figures as a 5,000-byte
// answer gave them; `received` as the kernel counts, the FIN included.
TEST(SockDiag, MakesSureOfAReadingThatMayHoldThePeersFin)
{
    // Mirrors parse's reduction: reading(8, 5001) has bytesIn 5000, reading(1, 5001) keeps 5001,
    // and an uncounted reading has 0.
    const auto reading = [](quint8 state, quint64 received, bool counted = true) {
        SockDiag::Entry e;
        e.state = state;
        e.cookie = 1;
        e.counted = counted;
        e.bytesIn = counted && SockDiag::showsPeerFin(state) ? received - 1 : counted ? received : 0;
        return e;
    };
    // For "the FIN came as it was read", the first reading shows Established with 5001. The second
    // shows CloseWait with the same 5001, so settle gives 5000 and CloseWait. For "more and the
    // FIN came after it", the second reading's 5000 and state replace the first's 3000.
    const struct {
        const char* what;
        SockDiag::Entry first;
        std::optional<SockDiag::Entry> second;
        quint64 in;
        const char16_t* state;
    } cases[] = {
        {"the FIN came as it was read: close-wait", reading(1, 5001), reading(8, 5001), 5000, u"CloseWait"},
        {"the FIN came as it was read: last-ack", reading(1, 5001), reading(9, 5001), 5000, u"LastAck"},
        {"the FIN came as it was read: closing", reading(4, 5001), reading(11, 5001), 5000, u"Closing"},
        {"no FIN since", reading(1, 5000), reading(1, 5000), 5000, u"Established"},
        {"no FIN since, more came", reading(1, 5000), reading(1, 6000), 5000, u"Established"},
        {"the FIN came after it", reading(1, 5000), reading(8, 5001), 5000, u"CloseWait"},
        {"more and the FIN came after it", reading(1, 3000), reading(8, 5001), 5000, u"CloseWait"},
        {"no longer listed", reading(1, 5001), std::nullopt, 5000, u"Established"},
        {"closed as it was read again", reading(1, 5001), reading(7, 5001), 5000, u"Established"},
        {"waiting out its time", reading(5, 5001), reading(6, 0, false), 5000, u"FinWait2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every first reading here is a counted TCP reading in a state that does not show the
        // peer's FIN.
        EXPECT_TRUE(SockDiag::mayHideFin(c.first));
        SockDiag::Entry settled = c.first;
        // A null second reading stands for a socket no longer listed; settle then keeps the last
        // byte back and the first state.
        SockDiag::settle(settled, c.second ? &*c.second : nullptr);
        EXPECT_EQ(settled.bytesIn, c.in);
        EXPECT_EQ(SockDiag::stateName(Proto::tcp, settled.state), QStringView(c.state));
    }

    // Only a TCP reading that counted something and does not show the FIN.
    SockDiag::Entry udp = reading(1, 9);
    udp.proto = Proto::udp;
    // Each of these is expected not to hide a FIN. The states 8, 9 and 11 already show it. State
    // 10 and state 1 have nothing received. The closed reading was not counted, and the last entry
    // is UDP.
    for (const SockDiag::Entry& e : {reading(8, 5001), reading(9, 5001), reading(11, 5001), reading(10, 0),
                                     reading(1, 0), reading(7, 0, false), udp})
        EXPECT_FALSE(SockDiag::mayHideFin(e)) << int(e.state);
    // Counted TCP readings with one byte received are expected to possibly hide it in states 1 to
    // 5 and 7.
    for (const quint8 state : {1, 2, 3, 4, 5, 7})
        EXPECT_TRUE(SockDiag::mayHideFin(reading(state, 1))) << int(state);
}
