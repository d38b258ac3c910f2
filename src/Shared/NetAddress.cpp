/*
 * Reads, classifies and matches IP addresses. AddressKinds maps each kind to its label and back by
 * exact text. IPAddress::parse cleans the text, hands plain ASCII to inet_pton and folds
 * IPv4-mapped IPv6 into four bytes, so both spellings of one IPv4 address compare and hash alike;
 * kind sorts an address into reserved ranges. IPNetwork parses a base and a prefix and tests
 * membership bit by bit.
 */
#include "Shared/NetAddress.h"

#include "Shared/BlankText.h"
#include "Shared/EnumText.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace AddressKinds {

QString label(AddressKind kind)
{
    switch (kind) {
    case AddressKind::loopback: return QStringLiteral("This Mac (loopback)");
    case AddressKind::privateLAN: return QStringLiteral("Your local network");
    case AddressKind::linkLocal: return QStringLiteral("Local link (same network segment)");
    case AddressKind::multicast: return QStringLiteral("Multicast / broadcast (many devices)");
    case AddressKind::cgnat: return QStringLiteral("Carrier network (shared address)");
    case AddressKind::documentation: return QStringLiteral("Example / test address");
    case AddressKind::unspecified: return QStringLiteral("Any address");
    // publicNet falls out of the switch to "Internet".
    case AddressKind::publicNet: break;
    }
    return QStringLiteral("Internet");
}

std::optional<AddressKind> fromLabel(const QString& text)
{
    // Each case's label is compared exactly, so a label in another case or with extra spaces gives
    // none.
    return caseNamed(allCases, label, text);
}

} // namespace AddressKinds

namespace {

// The longest address text inet_pton reads is 45 characters; anything longer
// is refused before it is copied.
constexpr qsizetype maxAddressText = 63;

} // namespace

std::optional<IPAddress> IPAddress::parse(QStringView text)
{
    text = BlankText::trimmed(text);
    // Blanks are trimmed first, then brackets, then the zone; blanks inside the brackets are not
    // trimmed and make the text fail to parse.
    if (text.size() >= 2 && text.front() == u'[' && text.back() == u']')
        text = text.mid(1, text.size() - 2);
    if (const qsizetype zone = text.indexOf(u'%'); zone >= 0)
        text = text.left(zone);
    if (text.isEmpty() || text.size() > maxAddressText)
        return std::nullopt;

    // The C parsers stop at a NUL, so "1.2.3.4\0x" would read as an address:
    // only plain ASCII without NUL is handed over.
    char ascii[maxAddressText + 1];
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0 || c > 0x7f)
            return std::nullopt;
        ascii[i] = char(c);
    }
    ascii[text.size()] = '\0';

    IPAddress address;
    // Text holding a colon fails the IPv4 read and goes on to IPv6.
    if (inet_pton(AF_INET, ascii, address.bytes_.data()) == 1) {
        address.size_ = 4;
        return address;
    }
    if (inet_pton(AF_INET6, ascii, address.bytes_.data()) != 1)
        return std::nullopt;
    address.size_ = 16;
    const auto& b = address.bytes_;
    const bool mapped = std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; }) &&
                        b[10] == 0xff && b[11] == 0xff;
    // Moving the last four bytes forward and zeroing the rest keeps the unused tail zero, which
    // operator== and qHash rely on, so the mapped text equals the plain dotted form.
    if (mapped) {
        std::memmove(address.bytes_.data(), address.bytes_.data() + 12, 4);
        std::fill(address.bytes_.begin() + 4, address.bytes_.end(), 0);
        address.size_ = 4;
    }
    return address;
}

QString IPAddress::text() const
{
    char buffer[INET6_ADDRSTRLEN];
    inet_ntop(isV4() ? AF_INET : AF_INET6, bytes_.data(), buffer, sizeof buffer);
    return QString::fromLatin1(buffer);
}

AddressKind IPAddress::kind() const
{
    const auto& b = bytes_;
    if (isV4()) {
        if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0)
            return AddressKind::unspecified;
        if (b[0] == 10)
            return AddressKind::privateLAN;
        if (b[0] == 127)
            return AddressKind::loopback;
        if (b[0] == 169 && b[1] == 254)
            return AddressKind::linkLocal;
        if (b[0] == 172 && b[1] >= 16 && b[1] <= 31)
            return AddressKind::privateLAN;
        if (b[0] == 192 && b[1] == 168)
            return AddressKind::privateLAN;
        // Every first byte from 224 up, reserved and broadcast included, counts as multicast.
        if (b[0] >= 224)
            return AddressKind::multicast;
        if (b[0] == 100 && b[1] >= 64 && b[1] <= 127)
            return AddressKind::cgnat;
        if ((b[0] == 192 && b[1] == 0 && b[2] == 2) || (b[0] == 203 && b[1] == 0 && b[2] == 113) ||
            (b[0] == 198 && b[1] == 51 && b[2] == 100))
            return AddressKind::documentation;
        return AddressKind::publicNet;
    }
    // An IPv4-mapped address never gets here, as parse folds it to four bytes.
    const bool firstFifteenZero = std::all_of(b.begin(), b.begin() + 15, [](std::uint8_t x) { return x == 0; });
    if (firstFifteenZero && b[15] == 0)
        return AddressKind::unspecified;
    // The 0xc0 mask fixes the top ten bits, a /10; a first byte of 0xfc or 0xfd below is the /7 of
    // private addresses.
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80)
        return AddressKind::linkLocal;
    if (b[0] == 0xfc || b[0] == 0xfd)
        return AddressKind::privateLAN;
    if (b[0] == 0xff)
        return AddressKind::multicast;
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8)
        return AddressKind::documentation;
    if (firstFifteenZero && b[15] == 1)
        return AddressKind::loopback;
    return AddressKind::publicNet;
}

size_t qHash(const IPAddress& address, size_t seed)
{
    const auto b = address.bytes();
    // Only the used bytes are hashed; operator== compares all 16, and the two agree because the
    // tail stays zero.
    return qHashBits(b.data(), b.size(), seed);
}

std::optional<IPNetwork> IPNetwork::parse(QStringView text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0 || text.indexOf(u'/', slash + 1) >= 0)
        return std::nullopt;
    // The base goes through IPAddress::parse, so blanks, brackets and a zone before the slash are
    // accepted, and a mapped IPv6 base becomes IPv4, which then limits the prefix to 32.
    const auto base = IPAddress::parse(text.left(slash));
    if (!base)
        return std::nullopt;

    // A decimal integer with an optional sign; a value past any real prefix
    // is kept at a bound so that long digit strings cannot overflow.
    QStringView digits = text.mid(slash + 1);
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    int value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Clamping at 1000 keeps value at most 10009, so a long digit string cannot overflow int
        // and still exceeds every real prefix.
        value = std::min(value * 10 + (c.unicode() - u'0'), 1000);
    }
    // "-0" passes as 0; any other negative prefix is refused.
    if (negative && value != 0)
        return std::nullopt;
    if (value > int(base->bytes().size()) * 8)
        return std::nullopt;
    return IPNetwork(*base, value);
}

bool IPNetwork::contains(const IPAddress& address) const
{
    const auto a = address.bytes();
    const auto b = base_.bytes();
    if (a.size() != b.size())
        return false;
    const int whole = prefix_ / 8;
    // Prefix 20 compares two whole bytes, then the top four bits of the third with mask 0xf0. A
    // whole-byte prefix returns before a[whole] is read, so /32 never reads past the end, and /0
    // contains every address of the same family.
    if (!std::equal(a.begin(), a.begin() + whole, b.begin()))
        return false;
    const int rest = prefix_ % 8;
    if (rest == 0)
        return true;
    const std::uint8_t mask = std::uint8_t(0xff << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

size_t qHash(const IPNetwork& network, size_t seed)
{
    return qHashMulti(seed, network.base(), network.prefix());
}
