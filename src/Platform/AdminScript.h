#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Runs a script with the system's administrator prompt (osascript's
// "with administrator privileges" on a Mac). Other platforms have no such
// prompt, and the program never escalates by other means.
namespace AdminScript {

// Whether this platform can run a script as administrator at all.
bool available();

struct Outcome {
    int exitStatus = 0; // -1 when the runner crashed
    QByteArray output;
    QByteArray error;
};

// Blocks until the script has finished, password prompt included (no time
// limit: the prompt stays up until the user answers). None when the runner
// could not start or the platform has none.
std::optional<Outcome> run(const QString& script);

} // namespace AdminScript
