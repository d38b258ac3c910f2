#pragma once

#include "Capture/NetModel.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class PMTestRun;

// The one group that reaches the internet: the download tool fetches the
// front page of a site the user names in the settings, and the real
// connection tool must see it. No site is set by default, so a run on a
// build or CI machine makes no outside connection at all.
namespace VellSelfTest::LiveCheck {

// The site, a host name reached over HTTPS on port 443 ("www.example.org").
inline const QString siteKey = QStringLiteral("pm.selftestLiveSite");

struct Site {
    enum class State { unset, invalid, valid };
    State state = State::unset;
    QString host; // valid: the host as the title names it
    QUrl url;     // valid: "https://" host "/"
    QString text; // invalid: the setting on one line

    // Absent, not a text, or only blanks: unset.
    static Site read(const QVariant& setting);
};

// What a run needs besides the run and its folder; the defaults are the
// machine's own.
struct Probe {
    QString host;
    QUrl url;
    std::function<NetSnapshot()> look;     // one look at the machine's sockets
    std::function<void(int seconds)> wait; // blocks the thread

    static Probe forSite(const Site& site);
};

// The download tool's arguments: one page, thrown away, slowly enough to
// stay visible for a few looks.
QStringList curlArguments(const QUrl& url);

// The download tool started directly (not through the command runner) with
// its output and errors thrown away; none, with `error` set, when it could
// not be started. Deleting the process ends it.
std::unique_ptr<QProcess> startCurl(const QUrl& url, QString* error);

// The group's checks against one site.
void run(PMTestRun& run, const QString& folder, const Probe& probe);

} // namespace VellSelfTest::LiveCheck
