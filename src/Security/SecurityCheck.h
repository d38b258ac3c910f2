#pragma once

#include "Capture/VellCommand.h"
#include "Security/SecurityInputs.h"
#include "Security/SecurityItem.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// The Mac Security Check: reads the state of the Mac's own protections (it
// never changes them), turns it into nine items, scores them and writes the
// plain-text report.
namespace SecurityCheck {

struct Score {
    int good = 0;  // counted items whose status is good
    int total = 0; // items that count towards the score

    friend bool operator==(const Score&, const Score&) = default;
};

// Runs the nine read-only commands through VellCommand (8 s each) and reads
// the three system preference files. Blocks; never call it on the main thread
// of the application. Never fails: what cannot be read stays absent, except
// a NAT preference file that does not exist, which reads as an empty
// dictionary (Internet Sharing was never turned on).
SecurityInputs gather();

// One preference file as read. `exists` is false only when nothing at all is
// at the path; a file that is there but cannot be opened, read or parsed
// exists and has no value.
struct PreferenceFile {
    bool exists = true;
    std::optional<QVariant> value;
};
// PropertyList::readFile, and whether anything is at the path.
PreferenceFile readPreferenceFile(const QString& path);

// The same gathering with the command runner and the preference-file reader
// passed in (gather() uses VellCommand::run and readPreferenceFile).
using CommandRunner =
    std::function<std::optional<VellCommand::Output>(const QString& path, const QStringList& args, double timeout)>;
using FileReader = std::function<PreferenceFile(const QString& path)>;
SecurityInputs gather(const CommandRunner& run, const FileReader& read);

// The nine items, always in the same order: firewall, stealth, blockall,
// filevault, gatekeeper, sip, updates, remotelogin, sharing. An item whose
// tool or file gave nothing at all, or nothing it could make out, says so and
// states no value.
QList<SecurityItem> evaluate(const SecurityInputs& inputs);

Score score(const QList<SecurityItem>& items);

// The report as UTF-8-ready text with line feeds; the date (seconds since
// 1970) is written in the user's locale.
QString report(const QList<SecurityItem>& items, double date);

} // namespace SecurityCheck
