#pragma once

#include "Security/SecurityInputs.h"

#include <QByteArray>
#include <QString>

// The recorded tool output and registry answer under SelfTest/Samples, built
// into the program (the unit tests read the same files from the source tree),
// and the public addresses and ranges the groups' fixtures share.
namespace VellSelfTest {

// A sample file's bytes by its name below Samples ("nettop-sample.txt",
// "Security/good/sip.txt"); empty when there is no such sample.
QByteArray sample(const QString& name);
// The same as UTF-8 text.
QString sampleText(const QString& name);

// One recording of the connection tool: 7 processes, 12 connections and 2
// unreadable lines.
inline QString nettopSample()
{
    return sampleText(QStringLiteral("nettop-sample.txt"));
}
// One recording of the fallback tool: 2 processes, 4 sockets.
inline QString lsofSample()
{
    return sampleText(QStringLiteral("lsof-sample.txt"));
}
// A registry's answer for the whole of publicRange.
inline QByteArray rdapAnswer()
{
    return sample(QStringLiteral("rdap-answer.json"));
}

// Every input the Security Check reads, recorded with every setting in its
// good state (scores 8 of 8) or its bad state (0 of 8).
SecurityInputs goodInputs();
SecurityInputs badInputs();

// Public places outside every special range (documentation ranges included),
// and the names the registry answer gives for publicRange.
namespace Public {
inline const QString range = QStringLiteral("81.0.0.0/8");
inline const QString rangeFirstHost = QStringLiteral("81.0.0.1");
inline const QString address = QStringLiteral("81.2.69.142"); // the recorded TCP peer
inline const QString nextAddress = QStringLiteral("81.2.69.143");
inline const QString otherAddress = QStringLiteral("81.20.30.40"); // a second address in the range
inline const QString aboveRange = QStringLiteral("82.0.0.1");
inline const QString range6 = QStringLiteral("2a01:4f8::/32");
inline const QString address6 = QStringLiteral("2a01:4f8:1c0c::7"); // the recorded IPv6 peer
inline const QString nextBlock6 = QStringLiteral("2a01:4f9::1");
inline const QString networkName = QStringLiteral("TARNBY-NET");
inline const QString organisation = QStringLiteral("Tarnby Networks Ltd");
// The recorded peers of the IPv6 QUIC row and of the fallback tool.
inline const QString quicPeer = QStringLiteral("2a05:d014::24");
inline const QString lsofPeer6 = QStringLiteral("2a03:b0c0:3::5");
inline const QString lsofPeer4 = QStringLiteral("88.198.12.5");
} // namespace Public

} // namespace VellSelfTest
