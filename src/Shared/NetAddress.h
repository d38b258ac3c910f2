#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// Addresses, ranges and the kind of place an address belongs to. Kept free of
// the rest of the program so that a content filter can share the code.

// Which kind of place an address is; the label is what the user reads.
enum class AddressKind { loopback, privateLAN, linkLocal, multicast, cgnat, documentation, unspecified, publicNet };

namespace AddressKinds {
inline constexpr std::array<AddressKind, 8> allCases{AddressKind::loopback,    AddressKind::privateLAN,
                                                     AddressKind::linkLocal,   AddressKind::multicast,
                                                     AddressKind::cgnat,       AddressKind::documentation,
                                                     AddressKind::unspecified, AddressKind::publicNet};
// The user-facing label, also the kind's stored text.
QString label(AddressKind kind);
// The kind whose label is exactly this text.
std::optional<AddressKind> fromLabel(const QString& label);
inline bool isInternet(AddressKind kind)
{
    return kind == AddressKind::publicNet;
}
inline bool isLocal(AddressKind kind)
{
    return kind != AddressKind::publicNet && kind != AddressKind::unspecified;
}
} // namespace AddressKinds

// One IPv4 (4 bytes) or IPv6 (16 bytes) address in network order. An IPv4
// address written in IPv4-mapped IPv6 form is always held as its 4 bytes.
class IPAddress {
public:
    // Reads dotted IPv4 and IPv6 text with the strict rules of inet_pton:
    // no short IPv4 forms ("127.1"), no leading zeros, no octal. Spaces and
    // tabs around the text, square brackets and a "%zone" suffix are ignored.
    static std::optional<IPAddress> parse(QStringView text);

    bool isV4() const { return size_ == 4; }
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }
    // Dotted decimal for IPv4; the short RFC 5952 form for IPv6.
    QString text() const;
    AddressKind kind() const;

    friend bool operator==(const IPAddress& a, const IPAddress& b)
    {
        return a.size_ == b.size_ && a.bytes_ == b.bytes_;
    }

private:
    IPAddress() = default;
    std::array<std::uint8_t, 16> bytes_{}; // unused tail bytes stay zero
    std::uint8_t size_ = 0;
};
size_t qHash(const IPAddress& address, size_t seed = 0);

// An address range: a base address and the number of leading bits that count.
// The base is kept as written (host bits are not cleared).
class IPNetwork {
public:
    // An address, one "/" and a decimal prefix of 0-32 (IPv4) or 0-128 (IPv6).
    static std::optional<IPNetwork> parse(QStringView text);

    const IPAddress& base() const { return base_; }
    int prefix() const { return prefix_; }
    // An IPv4 address is never inside an IPv6 range, nor the reverse.
    bool contains(const IPAddress& address) const;

    friend bool operator==(const IPNetwork&, const IPNetwork&) = default;

private:
    IPNetwork(const IPAddress& base, int prefix) : base_(base), prefix_(prefix) {}
    IPAddress base_;
    int prefix_;
};
size_t qHash(const IPNetwork& network, size_t seed = 0);
