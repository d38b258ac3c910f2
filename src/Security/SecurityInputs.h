#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Everything one Security Check read, unparsed. An absent field means the
// input was not obtained. Built field by field in this order (aggregate
// initialisation), or empty.
struct SecurityInputs {
    // Standard output of the firewall tool's state queries.
    std::optional<QString> firewallGlobal;
    std::optional<QString> stealth;
    std::optional<QString> blockAll;
    std::optional<QString> allowSigned;
    std::optional<QString> fileVault;        // fdesetup status
    std::optional<QString> gatekeeper;       // spctl --status
    std::optional<QString> sip;              // csrutil status
    std::optional<QString> disabledServices; // launchctl print-disabled system
    std::optional<QString> cups;             // cupsctl without arguments
    // The system preference files, each a dictionary of property-list values.
    std::optional<QVariantMap> softwareUpdate;
    std::optional<QVariantMap> appStore;
    std::optional<QVariantMap> nat;

    friend bool operator==(const SecurityInputs&, const SecurityInputs&) = default;
};
