#pragma once

#include <QList>
#include <QString>

#include <utility>

// Every group title the self-test prints with the number of its checks, in
// the report's order, as made on a machine other than macOS (the Security Check
// of this machine has one check fewer there: it is a SKIP note) with no site
// set for the live check.
inline const QList<std::pair<QString, int>> builtGroups{
    {"Connection parser (nettop) on recorded sample output: IPv4, IPv6, UDP, QUIC, listening, unusual names", 18},
    {"Connection parser (lsof fallback)", 4},
    {"Address kinds and network ranges", 16},
    {"Rule matcher: most specific wins, safer wins ties, ranges, wildcards, ports, protocols", 13},
    {"Rule checking (what the editor accepts)", 6},
    {"Block rules are honest: saved, reported, NOT enforced (Layer 2 not shipped)", 3},
    {"Layer 2 filter policy (shared code) agrees with the app's matcher", 8},
    {"New-app alert fires exactly once per app (learning first, then each new app once, also after a relaunch)", 10},
    {"Rule alerts, Block-rule reports and suspicious apps (once per app + destination per day)", 8},
    {"Byte counting and history", 7},
    {"History, rules and decisions survive a real relaunch (two separate processes)", 5},
    {"Export: CSV files, rules file round-trip, Security report", 10},
    {"Security Check parsers on sample outputs (on, off and odd states)", 19},
    {"Mac Security Check on this Mac (read-only commands only)", 2},
    {"macOS Firewall changes: commands built correctly, password asked by macOS, nothing ever run in tests", 7},
    {"Look: themes and zoom", 11},
    {"Help: built in, searchable, start to finish, honest", 11},
    {"Every screen draws (off-screen, no windows)", 2},
    {"Menu-bar mode: closing the window keeps monitoring running; Quit really quits", 7},
    {"Menu-bar menu and icon", 5},
    {QString::fromUtf8("Start at login (SMAppService) \u2014 off by default, never touched by the test"), 3},
    {QString::fromUtf8("History auto-clean: 30 days, 90 days, 1 year, forever \u2014 exact boundaries"), 13},
    {"Settings: sensible defaults, and every choice survives a relaunch", 6},
    // No site is set for the live check: one SKIP note and no checks.
    {QString::fromUtf8("Live monitor sees a connection this test makes itself (curl \u2192 no site set)"), 0},
    {"Safety: only read-only system commands were run", 3},
};

// Each title line of builtGroups with the number of check lines under it, in
// order.
inline QList<std::pair<QString, int>> builtGroupsIn(const QStringList& lines)
{
    QList<std::pair<QString, int>> groups;
    bool counting = false;
    for (const QString& line : lines) {
        if (line.startsWith("== ")) {
            const QString title = line.mid(3);
            counting = std::any_of(builtGroups.begin(), builtGroups.end(),
                                   [&](const auto& g) { return g.first == title; });
            if (counting)
                groups.append({title, 0});
        } else if (counting && (line.startsWith("PASS  ") || line.startsWith("FAIL  "))) {
            ++groups.last().second;
        }
    }
    return groups;
}
