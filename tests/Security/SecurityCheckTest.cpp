/*
 * Tests the security check end to end. gather collects raw tool output and preference maps into
 * SecurityInputs through an injectable command runner and file reader, evaluate turns those inputs
 * into nine SecurityItems in a fixed order, score counts the good ones, and report renders them as
 * text. Most tests start from the "good" or "bad" sample inputs and change one field, so that
 * field alone can explain the result. The rule checked throughout is that a source not read, or
 * read but not understood, gives an unknown item that says "Couldn't read" and advises as if
 * nothing was read, never as if the setting were off. Sharing combines three sources and gets the
 * most cases.
 */
#include "Security/SecurityCheck.h"
#include "Capture/VellCommand.h"
#include "Platform/ToolPaths.h"
#include "SecuritySamples.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The ids evaluate must return, in this order. Blockall is the one item that does not count toward
// the score, so nine items give a denominator of 8.
const QStringList itemIds{"firewall", "stealth", "blockall",    "filevault", "gatekeeper",
                          "sip",      "updates", "remotelogin", "sharing"};

// Linear search by id. On a miss it records a failure and returns a default SecurityItem so the
// test keeps running; any expectation on that default then fails too.
SecurityItem item(const QList<SecurityItem>& items, const QString& id)
{
    for (const SecurityItem& i : items) {
        if (i.id == id)
            return i;
    }
    // ADD_FAILURE rather than an ASSERT macro, because gtest's fatal assertions can only be used
    // in functions returning void.
    ADD_FAILURE() << "no item " << id.toStdString();
    return {};
}

// Keeps evaluate's order, so comparing the result with itemIds checks both which items exist and
// their order.
QStringList ids(const QList<SecurityItem>& items)
{
    QStringList out;
    for (const SecurityItem& i : items)
        out.append(i.id);
    return out;
}

} // namespace

// With every source read and fine, each counting item is good and the score is 8 of 8.
TEST(SecurityCheckTest, EverythingGoodScoresEightOfEight)
{
    const QList<SecurityItem> items = SecurityCheck::evaluate(SecuritySamples::inputs("good"));
    // ASSERT rather than EXPECT: the loop below relies on the full, ordered set of items.
    ASSERT_EQ(ids(items), itemIds);
    EXPECT_EQ(SecurityCheck::score(items), (SecurityCheck::Score{8, 8}));
    for (const SecurityItem& i : items) {
        // Blockall is reported as info even when its setting is the recommended one.
        EXPECT_EQ(i.status, i.id == "blockall" ? CheckStatus::info : CheckStatus::good) << i.id.toStdString();
        // counts is false only for blockall, which is how nine items give a score out of 8.
        EXPECT_EQ(i.counts, i.id != "blockall");
        EXPECT_FALSE(i.explanation.isEmpty());
        EXPECT_FALSE(i.advice.isEmpty());
        EXPECT_FALSE(i.buttonTitle.isEmpty());
        // ASSERT because first() on an empty list would be undefined.
        ASSERT_FALSE(i.urls.isEmpty());
        // SIP links to a web article; every other item opens a System Settings pane.
        if (i.id == "sip")
            EXPECT_EQ(i.urls.first().scheme(), "https");
        else
            EXPECT_EQ(i.urls.first().scheme(), "x-apple.systempreferences");
    }
    EXPECT_EQ(item(items, "blockall").state, "Off");
    EXPECT_EQ(item(items, "sharing").state, "None turned on");
    // The updates explanation states each setting it found, so a reader can see why the item is
    // good.
    EXPECT_EQ(item(items, "updates").explanation,
              "Updates fix security holes. macOS can check for, download and install security responses and "
              "system files on its own, and optionally install macOS updates. Found: check On, download On, "
              "security responses On, install macOS updates On, App Store apps On.");
}

// With every setting bad the score is 0 of 8, and sharing names each service found on, in a fixed
// order.
TEST(SecurityCheckTest, EverythingBadScoresZeroAndNamesTheSharingServices)
{
    const QList<SecurityItem> items = SecurityCheck::evaluate(SecuritySamples::inputs("bad"));
    EXPECT_EQ(SecurityCheck::score(items), (SecurityCheck::Score{0, 8}));
    // Stealth and remote login are only warnings when off or on, not bad; blockall stays info.
    const std::vector<std::tuple<const char*, CheckStatus, QString>> expected{
        {"firewall", CheckStatus::bad, "Off"},
        {"stealth", CheckStatus::warning, "Off"},
        {"blockall", CheckStatus::info, "On"},
        {"filevault", CheckStatus::bad, "Off"},
        {"gatekeeper", CheckStatus::bad, "Off"},
        {"sip", CheckStatus::bad, "Off"},
        {"updates", CheckStatus::bad, "Some are off"},
        {"remotelogin", CheckStatus::warning, "On"},
        {"sharing", CheckStatus::warning,
         "Screen Sharing, File Sharing, Remote Apple Events, Printer Sharing, Internet Sharing"}};
    for (const auto& [id, status, state] : expected) {
        const SecurityItem i = item(items, id);
        EXPECT_EQ(i.status, status) << id;
        EXPECT_EQ(i.state, state) << id;
    }
    // With the firewall off, stealth mode comes second.
    EXPECT_EQ(item(items, "stealth").advice, "Turn on the firewall first, then stealth mode (Firewall → Options).");
    EXPECT_EQ(item(items, "sharing").advice, "Turn off any you don't use: System Settings → General → Sharing.");
    // Only the tail is checked: it shows that each update setting, including App Store apps, is
    // reported as found off.
    EXPECT_TRUE(item(items, "updates").explanation.endsWith(", install macOS updates Off, App Store apps Off."));
}

// A default SecurityInputs has nothing read. Each item must be unknown rather than falling back to
// off or good.
TEST(SecurityCheckTest, NothingReadMeansCouldntReadNeverAGuess)
{
    const QList<SecurityItem> items = SecurityCheck::evaluate(SecurityInputs());
    ASSERT_EQ(ids(items), itemIds);
    // Unknown items are not good but still count in the denominator: 0 of 8, not 0 of 0.
    EXPECT_EQ(SecurityCheck::score(items), (SecurityCheck::Score{0, 8}));
    for (const SecurityItem& i : items) {
        EXPECT_EQ(i.status, CheckStatus::unknown) << i.id.toStdString();
        EXPECT_EQ(i.state, "Couldn't read") << i.id.toStdString();
    }
    // An unreadable firewall is not an off one.
    EXPECT_EQ(item(items, "stealth").advice,
              "Recommended on laptops and public networks: Firewall → Options → Enable stealth mode.");
    // Where the tool or the file gave nothing at all, no text states a value
    // that was never read (off a Mac, none of them exists).
    const QString updatesIntro = "Updates fix security holes. macOS can check for, download and install security "
                                 "responses and system files on its own, and optionally install macOS updates. ";
    // Items whose source gave nothing get advice that admits it and points to where the user can
    // check by hand.
    const std::vector<std::pair<const char*, QString>> nothingRead{
        {"firewall", "Nothing was read, so Portmoor can't say whether the firewall is on. Check it in System "
                     "Settings → Network → Firewall."},
        {"gatekeeper", "Nothing was read, so Portmoor can't say whether Gatekeeper is on. Check it in System "
                       "Settings → Privacy & Security."},
        {"sip", "Nothing was read, so Portmoor can't say whether System Integrity Protection is on. Apple's "
                "article explains how to check it."},
        {"remotelogin", "Nothing was read, so Portmoor can't say whether Remote Login is on. Check it in System "
                        "Settings → General → Sharing."},
        {"sharing", "Nothing was read, so Portmoor can't say whether any sharing service is on. Check them in "
                    "System Settings → General → Sharing."},
    };
    for (const auto& [id, advice] : nothingRead)
        EXPECT_EQ(item(items, id).advice, advice) << id;
    // Without the update file the explanation lists no setting values at all.
    EXPECT_EQ(item(items, "updates").explanation, updatesIntro + "Nothing was read from the update settings.");
    SecurityInputs appStoreOnly;
    // The App Store file alone is still reported, after the same nothing-read sentence.
    appStoreOnly.appStore = QVariantMap{{"AutoUpdate", true}};
    EXPECT_EQ(item(SecurityCheck::evaluate(appStoreOnly), "updates").explanation,
              updatesIntro + "Nothing was read from the update settings. Found: App Store apps On.");

    // A file without the keys keeps macOS's defaults.
    SecurityInputs noKeys;
    // An empty map differs from nullopt: the file was read and lacked the keys, so macOS's
    // defaults apply. Those are check, download and security responses on, macOS updates off. App
    // Store apps are not mentioned because that file was not read.
    noKeys.softwareUpdate = QVariantMap();
    EXPECT_EQ(item(SecurityCheck::evaluate(noKeys), "updates").explanation,
              updatesIntro + "Found: check On, download On, security responses On, install macOS updates Off.");

    // Printers shared but no service list at all: still unknown, but the
    // advice follows what was found.
    SecurityInputs printers;
    // Printers shared while the service list is missing: the item cannot say "None turned on" or
    // list every service, yet something is known to be on.
    printers.cups = "_share_printers=1";
    const SecurityItem sharing = item(SecurityCheck::evaluate(printers), "sharing");
    EXPECT_EQ(sharing.status, CheckStatus::unknown);
    EXPECT_EQ(sharing.state, "Couldn't read");
    // The advice follows the printer finding rather than the nothing-read text.
    EXPECT_EQ(sharing.advice, "Turn off any you don't use: System Settings → General → Sharing.");
}

// A tool that answered something not understood found no state either: its
// item must not advise as if it had found the setting off.
TEST(SecurityCheckTest, TextNotUnderstoodAdvisesAsNothingRead)
{
    // Baseline advice for each item when nothing at all was read; text not understood must match
    // it.
    const QList<SecurityItem> nothing = SecurityCheck::evaluate(SecurityInputs());
    // A pointer to member lets one loop set a different SecurityInputs field for each item.
    const struct {
        const char* id;
        std::optional<QString> SecurityInputs::*field;
    } items[] = {
        {"firewall", &SecurityInputs::firewallGlobal},
        {"gatekeeper", &SecurityInputs::gatekeeper},
        {"sip", &SecurityInputs::sip},
    };
    // Empty text, an unrelated word, tool error messages, and non-text bytes: none states the
    // setting.
    const QString texts[] = {
        "",
        "unexpected",
        "Error: the request could not be completed.\n",
        "System Integrity Protection is not available on this system.\n",
        QString::fromUtf8("\x7f"
                          "ELF\x02\x01\xff\xfe"),
    };
    for (const auto& [id, field] : items) {
        // The advice for a setting found off. Comparing against it shows the not-understood case
        // is not mistaken for off.
        const QString offAdvice = item(SecurityCheck::evaluate(SecuritySamples::inputs("bad")), id).advice;
        for (const QString& text : texts) {
            // Start from the good sample so the replaced field is the only thing that can make the
            // item unknown.
            SecurityInputs in = SecuritySamples::inputs("good");
            // Assigning through the member pointer makes the optional hold text. The source
            // answered, but with nothing the parser knows.
            in.*field = text;
            const SecurityItem i = item(SecurityCheck::evaluate(in), id);
            EXPECT_EQ(i.status, CheckStatus::unknown) << id << ": " << text.toStdString();
            EXPECT_EQ(i.state, "Couldn't read") << id << ": " << text.toStdString();
            EXPECT_EQ(i.advice, item(nothing, id).advice) << id << ": " << text.toStdString();
            // Guards against the not-read and off advice texts being equal, which would make the
            // test above prove nothing.
            EXPECT_NE(i.advice, offAdvice) << id;
        }
    }
}

// The service list is the only word on which services are on. Output that is
// not the whole list says nothing of the SSH server or the others, whatever
// the tool's exit status: they are unknown, never counted as off and good.
TEST(SecurityCheckTest, AServiceListNotReadWholeLeavesSharingUnknown)
{
    // Each case is launchctl's exit status and output. None of them is the complete service list.
    const struct {
        const char* name;
        int status;
        QByteArray out;
    } cases[] = {
        {"empty", 0, ""},
        {"an error with a message", 1, "Could not print disabled services: Operation not permitted\n"},
        {"text without the list", 0, "Usage: launchctl print-disabled <domain-target>\n"},
        {"binary", 0,
         QByteArray("\x7f"
                    "ELF\x02\x01\x01\0\0\xff\xfe{}\n}",
                    15)},
        {"killed by a signal part way", 9, "disabled services = {\n\t\"com.apple.AEServer\" => disabled\n"},
        {"a closing brace without the list", 0, "login item associations = {\n}\n"},
    };
    for (const auto& c : cases) {
        // Stands in for the command runner: only launchctl answers, and every other tool reports
        // no output.
        const auto run = [&](const QString& path, const QStringList&, double) -> std::optional<VellCommand::Output> {
            if (path == ToolPaths::launchctl)
                return VellCommand::Output{c.status, QString::fromUtf8(c.out)};
            return std::nullopt;
        };
        SecurityInputs in = SecuritySamples::inputs("good");
        // Only disabledServices is taken from this gather; every other field keeps the good
        // sample's value. The reader lambda returns a default-constructed PreferenceFile for every
        // path.
        in.disabledServices = SecurityCheck::gather(run, [](const QString&) {
                                  return SecurityCheck::PreferenceFile{};
                              }).disabledServices;
        const QList<SecurityItem> items = SecurityCheck::evaluate(in);
        for (const char* id : {"remotelogin", "sharing"}) {
            // A partial or failing list must not let either the SSH server or the sharing services
            // read as off.
            EXPECT_EQ(item(items, id).status, CheckStatus::unknown) << c.name << ": " << id;
            EXPECT_EQ(item(items, id).state, "Couldn't read") << c.name << ": " << id;
        }
        EXPECT_EQ(item(items, "remotelogin").advice,
                  "Nothing was read, so Portmoor can't say whether Remote Login is on. Check it in System Settings "
                  "→ General → Sharing.")
            << c.name;
        EXPECT_EQ(item(items, "sharing").advice,
                  "Nothing was read, so Portmoor can't say whether any sharing service is on. Check them in System "
                  "Settings → General → Sharing.")
            << c.name;
        // Remote login and sharing are unknown and the other six counting items are good: 8 − 2 =
        // 6.
        EXPECT_EQ(SecurityCheck::score(items), (SecurityCheck::Score{6, 8})) << c.name;
    }
}

// A line for a watched service in a form the check does not know (another
// word, another separator, a carriage return, the label unquoted or quoted
// otherwise) says the service is there but not whether it is on: never "not
// mentioned", so never off. A longer label that holds a watched one is
// another service.
TEST(SecurityCheckTest, AWatchedServiceInAFormNotUnderstoodIsUnknownNeverOff)
{
    const QString remoteLoginNotRead = "Nothing was read, so Portmoor can't say whether Remote Login is on. Check "
                                       "it in System Settings → General → Sharing.";
    const QString sharingNotRead = "Nothing was read, so Portmoor can't say whether any sharing service is on. "
                                   "Check them in System Settings → General → Sharing.";
    // Each form has %1 replaced by a service label. They vary the word, the separator and the
    // quoting, add padding inside the quotes or text after the value, leave the value out, or put
    // the label after another label.
    const char* forms[] = {
        "\"%1\" => on",
        "\"%1\": enabled",
        "\"%1\" = enabled;",
        "\"%1\" => enabled\r",
        "\"%1\" => enabled (pending)",
        "\"%1\" =>",
        "\"%1\"",
        "%1: enabled",
        "%1 => disabled",
        "%1 = disabled",
        "%1\tdisabled",
        "%1",
        "'%1' => disabled",
        "“%1” => disabled",
        "\" %1\" => disabled",
        "\"%1 \" => disabled",
        "\\\"%1\\\" => disabled",
        "\"%1\" => disabled;",
        "\"%1\" => disabled now",
        "\"%1\" => \"disabled\"",
        "\"%1\" => disabled\r",
        "disabled: %1",
        "\"com.apple.ftpd\" %1 => disabled",
    };
    // Watched labels map to the item that reads them. Look-alikes, such as a longer label that
    // contains a watched one, must change nothing.
    const struct {
        const char* label;
        const char* unknown; // the item that can no longer tell; none for a service not watched
    } services[] = {
        {"com.openssh.sshd", "remotelogin"},
        {"com.apple.screensharing", "sharing"},
        {"com.apple.smbd", "sharing"},
        {"com.apple.AEServer", "sharing"},
        {"com.apple.ftpd", nullptr},
        {"com.openssh.sshd-keygen-wrapper", nullptr},
        {"com.apple.screensharing.agent", nullptr},
        {"com.apple.screensharing.MessagesAgent", nullptr},
        {"com.apple.smbd_helper", nullptr},
        {"org.example.com.apple.AEServer", nullptr},
    };
    // The good sample always has a list; value() would throw if it did not.
    const QString list = SecuritySamples::inputs("good").disabledServices.value();
    // In place of the service's own line, or as one more line.
    const auto withLine = [&](const char* label, const QString& line) {
        const QString own = QString("\"%1\" => disabled").arg(label);
        // QString(list) copies first, because replace edits the string in place and list is const.
        return list.contains(own) ? QString(list).replace(own, line)
                                  : QString(list).replace("\t}", "\t\t" + line + "\n\t}");
    };
    for (const auto& service : services) {
        for (const char* form : forms) {
            const QString line = QString::fromUtf8(form).arg(service.label);
            SecurityInputs in = SecuritySamples::inputs("good");
            in.disabledServices = withLine(service.label, line);
            // Confirms the substitution happened; an unchanged list would make the expectations
            // below pass for the wrong reason.
            ASSERT_NE(in.disabledServices, list);
            const QList<SecurityItem> items = SecurityCheck::evaluate(in);
            const std::string what = line.toStdString();
            for (const char* id : {"remotelogin", "sharing"}) {
                const SecurityItem i = item(items, id);
                // Only the item that watches this service loses its reading. The other item still
                // reads the rest of the list and stays good.
                if (service.unknown && QString(id) == service.unknown) {
                    EXPECT_EQ(i.status, CheckStatus::unknown) << what << ": " << id;
                    EXPECT_EQ(i.state, "Couldn't read") << what << ": " << id;
                    EXPECT_EQ(i.advice, QString(id) == "remotelogin" ? remoteLoginNotRead : sharingNotRead) << what;
                } else {
                    EXPECT_EQ(i.status, CheckStatus::good) << what << ": " << id;
                    EXPECT_EQ(i.state, QString(id) == "remotelogin" ? "Off" : "None turned on") << what;
                }
            }
        }
    }

    // The form the tool prints, with its blanks and either vocabulary, still reads.
    const struct {
        // on is whether the line means the service runs. Both vocabularies work: "disabled" or
        // "true" means off, "enabled" or "false" means on. Case and blanks around the arrow do not
        // matter.
        const char* form;
        bool on;
    } understood[] = {
        {"\"%1\" => disabled", false}, {"\"%1\"=>DISABLED", false}, {"  \"%1\"\t=>\ttrue \t", false},
        {"\"%1\" => enabled", true},   {"\"%1\" => false", true},
    };
    // The state each service shows when on: remote login just says On, and sharing names the
    // service.
    const std::pair<const char*, const char*> named[] = {{"com.openssh.sshd", "On"},
                                                         {"com.apple.screensharing", "Screen Sharing"},
                                                         {"com.apple.smbd", "File Sharing"},
                                                         {"com.apple.AEServer", "Remote Apple Events"}};
    for (const auto& [label, state] : named) {
        const bool ssh = QString(label) == "com.openssh.sshd";
        for (const auto& c : understood) {
            SecurityInputs in = SecuritySamples::inputs("good");
            in.disabledServices = withLine(label, QString(c.form).arg(label));
            const SecurityItem i = item(SecurityCheck::evaluate(in), ssh ? "remotelogin" : "sharing");
            EXPECT_EQ(i.status, c.on ? CheckStatus::warning : CheckStatus::good) << c.form << ": " << label;
            // For example "\"com.apple.smbd\" => false" gives sharing a warning with state "File
            // Sharing".
            EXPECT_EQ(i.state, c.on ? state : ssh ? "Off" : "None turned on") << c.form << ": " << label;
        }
    }

    // The service's other lines do not settle it either way.
    for (const char* line : {"\"com.openssh.sshd\" => on", "com.openssh.sshd: disabled"}) {
        // The bad sample, where the SSH line says the service is on; the extra line is added
        // beside it, not in its place.
        SecurityInputs in = SecuritySamples::inputs("bad");
        // replace edits the contained string in place and returns it; assigning that back keeps
        // the same text.
        in.disabledServices = in.disabledServices->replace("\t}", QString("\t\t%1\n\t}").arg(line));
        // An unreadable second line for the same service overrides the readable one: the state is
        // unknown, not On.
        EXPECT_EQ(item(SecurityCheck::evaluate(in), "remotelogin").state, "Couldn't read") << line;
    }
}

// Sharing's sources are the service list, the printing tool and the NAT
// preference file. "None turned on" needs all three: a NAT file that is
// there but gives nothing, or a printing tool that gave no answer, is not a
// Mac that never shared.
TEST(SecurityCheckTest, SharingIsNoneTurnedOnOnlyWhenEverySourceWasRead)
{
    // Removed with its contents at the end of the test; every odd file below lives in it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString natOff = SecuritySamples::path("good/nat.plist");
    const QByteArray natBytes = TestSupport::readFile(natOff);
    // Writes bytes to a file in the temporary folder and returns its path. It uses EXPECT because
    // a lambda that returns a value cannot use ASSERT.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return f.fileName();
    };
    // A named pipe with no writer: opening it for reading blocks under POSIX, so it must end as
    // unread rather than hang the test.
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero");
    // A link to an endless stream of zero bytes.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const QString loop = dir.filePath("loop");
    // Two links that point at each other, so resolving either never reaches a file.
    ASSERT_TRUE(QFile::link(dir.filePath("loop2"), loop));
    ASSERT_TRUE(QFile::link(loop, dir.filePath("loop2")));
    const QString nowhere = dir.filePath("nowhere");
    // A link whose target does not exist, unlike a path that was never written.
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), nowhere));

    // Every command answers as on a Mac that shares nothing.
    const QMap<QString, QString> answers{
        {ToolPaths::socketfilterfw + QString(" --getglobalstate"), "firewallGlobal"},
        {ToolPaths::socketfilterfw + QString(" --getstealthmode"), "stealth"},
        {ToolPaths::socketfilterfw + QString(" --getblockall"), "blockAll"},
        {ToolPaths::socketfilterfw + QString(" --getallowsigned"), "allowSigned"},
        {ToolPaths::fdesetup + QString(" status"), "fileVault"},
        {ToolPaths::spctl + QString(" --status"), "gatekeeper"},
        {ToolPaths::csrutil + QString(" status"), "sip"},
        {ToolPaths::launchctl + QString(" print-disabled system"), "disabledServices"},
        {ToolPaths::cupsctl, "cups"},
    };
    // Runs the full gather and evaluate with the NAT file, the printing tool's answer and the
    // service list chosen by the caller, and returns the sharing item. Left unset, printers and
    // services use the good samples.
    const auto sharing = [&](const QString& natFile, std::optional<VellCommand::Output> printers = std::nullopt,
                             const QString& services = {}) {
        const auto run = [&](const QString& path, const QStringList& args,
                             double) -> std::optional<VellCommand::Output> {
            if (path == ToolPaths::cupsctl && printers)
                return printers->status < 0 ? std::nullopt : printers;
            if (path == ToolPaths::launchctl && !services.isEmpty())
                return VellCommand::Output{0, services};
            // Every other command gets its good sample, looked up by its joined command line.
            return VellCommand::Output{0, SecuritySamples::text(
                                              "good/" + answers.value((QStringList{path} + args).join(u' ')) + ".txt")};
        };
        const auto read = [&](const QString& path) {
            if (path.endsWith("com.apple.nat.plist"))
                return natFile.isEmpty() ? SecurityCheck::PreferenceFile{} : SecurityCheck::readPreferenceFile(natFile);
            return SecurityCheck::readPreferenceFile(SecuritySamples::path(
                path.endsWith("commerce.plist") ? "good/appStore.plist" : "good/softwareUpdate.plist"));
        };
        return item(SecurityCheck::evaluate(SecurityCheck::gather(run, read)), "sharing");
    };
    const QString notRead = "Nothing was read, so Portmoor can't say whether any sharing service is on. Check them "
                            "in System Settings → General → Sharing.";

    // Read, or never written: the finding stands.
    for (const QString& file : {natOff, dir.filePath("never-written")}) {
        const SecurityItem i = sharing(file);
        EXPECT_EQ(i.status, CheckStatus::good) << file.toStdString();
        EXPECT_EQ(i.state, "None turned on") << file.toStdString();
        EXPECT_EQ(i.advice, "Nothing to do.");
    }
    // Sanity check that the NAT file is really consulted: the bad sample turns Internet Sharing
    // on.
    EXPECT_EQ(sharing(SecuritySamples::path("bad/nat.plist")).state, "Internet Sharing");

    const struct {
        const char* name;
        QString file; // empty: the reader itself could not read it (a file the user may not open)
    } unreadable[] = {
        {"a named pipe", fifo},
        {"a link to /dev/zero", zero},
        {"a folder", dir.filePath("folder")},
        {"a loop of links", loop},
        {"a link that leads nowhere", nowhere},
        {"half a file", write("half", natBytes.left(natBytes.size() / 2))},
        {"not a property list", write("text", "NAT = off\n")},
        {"not a dictionary", write("array", "<plist version=\"1.0\"><array><integer>0</integer></array></plist>")},
        {"refused by the reader", {}},
    };
    // Each of these NAT files must leave sharing unknown, even though the list and printers say
    // off.
    for (const auto& c : unreadable) {
        const SecurityItem i = sharing(c.file);
        EXPECT_EQ(i.status, CheckStatus::unknown) << c.name;
        EXPECT_EQ(i.state, "Couldn't read") << c.name;
        EXPECT_EQ(i.advice, notRead) << c.name;
    }

    // Printing-tool answers that do not give the share setting, whatever the exit status.
    const struct {
        const char* name;
        VellCommand::Output output; // a negative status: no output at all
    } printers[] = {
        {"timed out or failed to start", {-1, {}}},
        {"failed without a word", {1, ""}},
        {"failed with a message", {1, "cupsctl: Unable to connect to server: No such file or directory\n"}},
        {"text without the setting", {0, "_debug_logging=0\n_remote_admin=0\n"}},
    };
    for (const auto& c : printers) {
        // The good NAT file, so only the printers' answer can make the item unknown.
        const SecurityItem i = sharing(natOff, c.output);
        EXPECT_EQ(i.status, CheckStatus::unknown) << c.name;
        EXPECT_EQ(i.state, "Couldn't read") << c.name;
        EXPECT_EQ(i.advice, notRead) << c.name;
    }

    // Another source that shows something on still says so.
    const QString screenSharing = SecuritySamples::text("good/disabledServices.txt")
                                      .replace("\"com.apple.screensharing\" => disabled",
                                               "\"com.apple.screensharing\" => enabled");
    // With the NAT file unreadable and the printing tool silent, the list still shows Screen
    // Sharing on, so the item warns and names it instead of saying "Couldn't read".
    const SecurityItem on = sharing(fifo, VellCommand::Output{-1, {}}, screenSharing);
    EXPECT_EQ(on.status, CheckStatus::warning);
    EXPECT_EQ(on.state, "Screen Sharing");
    EXPECT_EQ(on.advice, "Turn off any you don't use: System Settings → General → Sharing.");
    // The same holds the other way: NAT on is reported even though the printing tool gave nothing.
    EXPECT_EQ(sharing(SecuritySamples::path("bad/nat.plist"), VellCommand::Output{-1, {}}).state, "Internet Sharing");
}

// What any source found on is reported, whatever another source or another
// line could not tell; "Couldn't read" only when nothing was found on and
// something was not read, "None turned on" only when everything was read.
TEST(SecurityCheckTest, SharingReportsWhatAnySourceFoundOn)
{
    const QString list = SecuritySamples::text("good/disabledServices.txt");
    // Replaces each named service's "disabled" line with the given text.
    const auto replaced = [&](std::initializer_list<std::pair<const char*, const char*>> lines) {
        QString out = list;
        for (const auto& [from, to] : lines)
            out.replace(QString("\"%1\" => disabled").arg(from), to);
        return out;
    };
    // What each variant of a source contributes to the expected result.
    struct Source {
        const char* name;
        QStringList on; // what it names as on
        // False also for a list cut short or holding a line not understood: some covered service
        // stays untold.
        bool read;      // whether it tells of everything it covers
    };
    // Aggregate initialisation with a base: the inner braces fill Source, the last value fills
    // text.
    const struct : Source {
        std::optional<QString> text;
    } lists[] = {
        {{"services on", {"Screen Sharing"}, true},
         replaced({{"com.apple.screensharing", "\"com.apple.screensharing\" => enabled"}})},
        {{"services off", {}, true}, list},
        {{"services not read", {}, false}, std::nullopt},
        {{"services cut short after one on", {"File Sharing"}, false},
         "disabled services = {\n\t\t\"com.apple.smbd\" => enabled\n"},
        {{"a service not understood", {}, false},
         replaced({{"com.apple.screensharing", "\"com.apple.screensharing\" => on"}})},
        {{"a service unquoted", {}, false}, replaced({{"com.apple.smbd", "com.apple.smbd: enabled"}})},
        {{"a service not understood beside one on", {"File Sharing"}, false},
         replaced({{"com.apple.screensharing", "\"com.apple.screensharing\" => on"},
                   {"com.apple.smbd", "\"com.apple.smbd\" => enabled"}})},
    };
    const struct : Source {
        std::optional<QString> text;
    } printers[] = {
        {{"printers on", {"Printer Sharing"}, true}, "_share_printers=1\n"},
        {{"printers off", {}, true}, "_share_printers=0\n"},
        {{"printers not read", {}, false}, std::nullopt},
        {{"printers not understood", {}, false}, "_debug_logging=0\n_remote_admin=0\n"},
    };
    const struct : Source {
        std::optional<QVariantMap> nat;
    } nats[] = {
        {{"NAT on", {"Internet Sharing"}, true}, SecuritySamples::inputs("bad").nat},
        {{"NAT off", {}, true}, SecuritySamples::inputs("good").nat},
        {{"NAT not read", {}, false}, std::nullopt},
    };
    const QString notRead = "Nothing was read, so Portmoor can't say whether any sharing service is on. Check them "
                            "in System Settings → General → Sharing.";
    // Tries every mix: 7 lists × 4 printer answers × 3 NAT states = 84 cases, each expected result
    // derived from the Source fields.
    for (const auto& services : lists) {
        for (const auto& cups : printers) {
            for (const auto& nat : nats) {
                SecurityInputs in = SecuritySamples::inputs("good");
                in.disabledServices = services.text;
                in.cups = cups.text;
                in.nat = nat.nat;
                const SecurityItem i = item(SecurityCheck::evaluate(in), "sharing");
                // Services, then printers, then NAT: the order the item's state joins the names
                // in.
                const QStringList on = services.on + cups.on + nat.on;
                const std::string what = std::string(services.name) + ", " + cups.name + ", " + nat.name;
                // Only the "services not read" list has no text. With something on elsewhere, the
                // item is unknown but advises turning services off.
                if (!on.isEmpty() && !services.text) {
                    // No list at all: the item cannot name what is on, but
                    // its advice follows what was found.
                    EXPECT_EQ(i.status, CheckStatus::unknown) << what;
                    EXPECT_EQ(i.state, "Couldn't read") << what;
                    EXPECT_EQ(i.advice, "Turn off any you don't use: System Settings → General → Sharing.") << what;
                } else if (!on.isEmpty()) {
                    EXPECT_EQ(i.status, CheckStatus::warning) << what;
                    EXPECT_EQ(i.state, on.join(", ")) << what;
                    EXPECT_EQ(i.advice, "Turn off any you don't use: System Settings → General → Sharing.") << what;
                } else if (services.read && cups.read && nat.read) {
                    EXPECT_EQ(i.status, CheckStatus::good) << what;
                    EXPECT_EQ(i.state, "None turned on") << what;
                    EXPECT_EQ(i.advice, "Nothing to do.") << what;
                } else {
                    EXPECT_EQ(i.status, CheckStatus::unknown) << what;
                    EXPECT_EQ(i.state, "Couldn't read") << what;
                    EXPECT_EQ(i.advice, notRead) << what;
                }
            }
        }
    }
}

TEST(SecurityCheckTest, AnItemWithItsSourceUnreadNeverSaysNothingToDo)
{
    // Everything else read and fine, so only the missing source can explain
    // the item's text.
    const struct {
        // Capture-less lambdas convert to this plain function pointer; each clears the one source
        // its item reads.
        const char* id;
        void (*unread)(SecurityInputs&);
    } cases[] = {
        {"firewall", [](SecurityInputs& in) { in.firewallGlobal.reset(); }},
        {"stealth", [](SecurityInputs& in) { in.stealth.reset(); }},
        {"blockall", [](SecurityInputs& in) { in.blockAll.reset(); }},
        {"filevault", [](SecurityInputs& in) { in.fileVault.reset(); }},
        {"gatekeeper", [](SecurityInputs& in) { in.gatekeeper.reset(); }},
        {"sip", [](SecurityInputs& in) { in.sip.reset(); }},
        {"updates", [](SecurityInputs& in) { in.softwareUpdate.reset(); }},
        {"remotelogin", [](SecurityInputs& in) { in.disabledServices.reset(); }},
        {"sharing", [](SecurityInputs& in) { in.disabledServices.reset(); }},
    };
    // One case per item, so no item can be missed.
    ASSERT_EQ(std::size(cases), size_t(itemIds.size()));
    for (const auto& c : cases) {
        SecurityInputs in = SecuritySamples::inputs("good");
        // Everything else stays as in the good sample, so the unread source is the only cause of
        // the item's text.
        c.unread(in);
        const SecurityItem i = item(SecurityCheck::evaluate(in), c.id);
        EXPECT_EQ(i.state, "Couldn't read") << c.id;
        // An unread source must never yield the all-clear advice.
        EXPECT_FALSE(i.advice.startsWith("Nothing to do")) << c.id << ": " << i.advice.toStdString();
    }

    // Read, both keep their texts.
    const QList<SecurityItem> good = SecurityCheck::evaluate(SecuritySamples::inputs("good"));
    const QList<SecurityItem> bad = SecurityCheck::evaluate(SecuritySamples::inputs("bad"));
    // When read, both keep their normal texts, so the check above does not pass just because these
    // texts never say "Nothing to do".
    EXPECT_EQ(item(good, "remotelogin").advice, "Nothing to do.");
    EXPECT_EQ(item(good, "sharing").advice, "Nothing to do.");
    EXPECT_EQ(item(bad, "remotelogin").advice,
              "Leave it on only if you use it. Otherwise turn it off: System Settings → General → Sharing → Remote "
              "Login.");
}

TEST(SecurityCheckTest, UpdatesUseMacDefaultsForMissingKeys)
{
    // One software update map and the status and state it should give.
    struct Case {
        QVariantMap update;
        CheckStatus status;
        QString state;
    };
    // A zero integer reads as false, and an empty map uses the defaults, which leave macOS updates
    // manual. Any core setting off, even as the string "NO", makes the item bad.
    const std::vector<Case> cases{
        {{{"AutomaticallyInstallMacOSUpdates", qint64(0)}},
         CheckStatus::warning,
         "Security updates on; macOS updates manual"},
        {{}, CheckStatus::warning, "Security updates on; macOS updates manual"},
        {{{"AutomaticallyInstallMacOSUpdates", true}}, CheckStatus::good, "On"},
        {{{"AutomaticDownload", false}, {"AutomaticallyInstallMacOSUpdates", true}}, CheckStatus::bad, "Some are off"},
        {{{"CriticalUpdateInstall", "NO"}}, CheckStatus::bad, "Some are off"},
    };
    for (const Case& c : cases) {
        // Only softwareUpdate is set; the App Store file counts as unread.
        SecurityInputs in;
        in.softwareUpdate = c.update;
        const SecurityItem updates = item(SecurityCheck::evaluate(in), "updates");
        EXPECT_EQ(updates.status, c.status) << c.state.toStdString();
        EXPECT_EQ(updates.state, c.state);
        // "Nothing to do." appears exactly when the item is good.
        EXPECT_EQ(updates.advice == "Nothing to do.", c.status == CheckStatus::good);
    }

    // The App Store setting is only reported.
    SecurityInputs in;
    in.softwareUpdate = QVariantMap{{"AutomaticallyInstallMacOSUpdates", true}};
    // App Store auto-update off is stated in the explanation but does not lower the status.
    in.appStore = QVariantMap{{"AutoUpdate", false}};
    const SecurityItem updates = item(SecurityCheck::evaluate(in), "updates");
    EXPECT_EQ(updates.status, CheckStatus::good);
    EXPECT_TRUE(updates.explanation.endsWith("install macOS updates On, App Store apps Off."));
}

TEST(SecurityCheckTest, OddStatesReadAsTheyAre)
{
    SecurityInputs in;
    // Still encrypting counts as good, with a state that says so.
    in.fileVault = "FileVault is On.\nEncryption in progress: Percent completed = 12.3";
    // A custom SIP configuration counts as bad, not as on.
    in.sip = "System Integrity Protection status: unknown (Custom Configuration).";
    // Extra text after "enabled" still reads as On.
    in.firewallGlobal = "Firewall is enabled. (State = 2)";
    in.stealth = "Firewall stealth mode is off";
    in.disabledServices = "disabled services = {\n}\n";
    in.cups = "_share_printers=0";
    in.nat = QVariantMap();
    QList<SecurityItem> items = SecurityCheck::evaluate(in);
    EXPECT_EQ(item(items, "filevault").status, CheckStatus::good);
    EXPECT_EQ(item(items, "filevault").state, "Encrypting now");
    EXPECT_EQ(item(items, "sip").status, CheckStatus::bad);
    EXPECT_EQ(item(items, "sip").state, "Partly on (custom)");
    EXPECT_EQ(item(items, "firewall").state, "On");
    // The firewall is on, so stealth advice names the option itself instead of asking for the
    // firewall first.
    EXPECT_EQ(item(items, "stealth").advice,
              "Recommended on laptops and public networks: Firewall → Options → Enable stealth mode.");
    // An empty service list means nothing is shared.
    EXPECT_EQ(item(items, "remotelogin").status, CheckStatus::good);
    EXPECT_EQ(item(items, "sharing").state, "None turned on");

    // The reverse: still decrypting counts as bad.
    in.fileVault = "Decryption in progress: Percent completed = 40";
    items = SecurityCheck::evaluate(in);
    EXPECT_EQ(item(items, "filevault").status, CheckStatus::bad);
    EXPECT_EQ(item(items, "filevault").state, "Decrypting now");
}

TEST(SecurityCheckTest, StatusesHaveTextsAndLabels)
{
    // text and fromText are inverse for every status.
    for (CheckStatus s : CheckStatuses::allCases)
        EXPECT_EQ(CheckStatuses::fromText(CheckStatuses::text(s)), s);
    // A capitalised name is not accepted: fromText matches only the exact texts.
    EXPECT_EQ(CheckStatuses::fromText("Good"), std::nullopt);
    EXPECT_EQ(CheckStatuses::label(CheckStatus::bad), "Turned off");
    EXPECT_EQ(CheckStatuses::label(CheckStatus::info), "For your information");
    EXPECT_EQ(SettingsPane::firewall().first().toString(),
              "x-apple.systempreferences:com.apple.Network-Settings.extension?Firewall");
    EXPECT_EQ(SettingsPane::sharing().last().toString(), "x-apple.systempreferences:com.apple.preferences.sharing");
}

TEST(SecurityCheckTest, ReportListsEveryItem)
{
    const QList<SecurityItem> items = SecurityCheck::evaluate(SecuritySamples::inputs("good"));
    // The timestamp is built in local time and passed as seconds since the epoch.
    const QString report = SecurityCheck::report(items, QDateTime(QDate(2024, 6, 3), QTime(14, 5)).toSecsSinceEpoch());
    const QStringList lines = report.split(u'\n');
    // ASSERT before indexing, because at() past the end would be undefined.
    ASSERT_GE(lines.size(), 9);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(lines.at(0), "CRVN Portmoor — Mac Security Check");
    EXPECT_TRUE(lines.at(1).startsWith("by Corvane (CRVN) — https://"));
    EXPECT_TRUE(lines.at(2).startsWith("Checked: ") && lines.at(2).contains("2024"));
    // The summary uses score(): eight good of eight counting.
    EXPECT_EQ(lines.at(3), "8 of 8 settings look good.");
    EXPECT_EQ(lines.at(4), "");
    // Each item starts with a bullet line of title, state and status label, followed by the
    // explanation and the advice, each indented, then a blank line.
    EXPECT_EQ(lines.at(5), "■ macOS Firewall (incoming connections): On — Looks good");
    EXPECT_EQ(lines.at(6), "  " + items.first().explanation);
    EXPECT_EQ(lines.at(7), "  What to do: Nothing to do.");
    EXPECT_EQ(lines.at(8), "");
    // One bullet line per item, nine in all, including blockall, which does not count toward the
    // score.
    EXPECT_EQ(lines.filter(QRegularExpression("^■ ")).size(), 9);
    EXPECT_TRUE(report.contains("■ Block all incoming connections: Off — For your information\n"));
    EXPECT_TRUE(report.endsWith("\n\nThis check reads settings only; it never changes them. It does not replace the "
                                "security built into macOS and cannot promise total protection.\n"));

    // With no items the report keeps its header, summary and closing text, six line breaks in all.
    const QString empty = SecurityCheck::report({}, 0);
    EXPECT_TRUE(empty.contains("\n0 of 0 settings look good.\n\nThis check reads settings only;"));
    EXPECT_EQ(empty.count(u'\n'), 6);
}

TEST(SecurityCheckTest, GatherFillsEachFieldFromItsOwnSource)
{
    // Each command answers with its own command line, so a field filled from
    // the wrong command shows; fdesetup fails to run.
    QStringList asked;
    // Records each command it is asked to run and answers with that command line, so a field
    // filled from the wrong command shows.
    const auto run = [&](const QString& path, const QStringList& args,
                         double timeout) -> std::optional<VellCommand::Output> {
        // gather gives every command an 8-second limit.
        EXPECT_EQ(timeout, 8);
        const QString line = (QStringList{path} + args).join(u' ');
        asked.append(line);
        if (path == ToolPaths::fdesetup)
            return std::nullopt;
        // spctl exits with 1 but still returns text.
        return VellCommand::Output{path == ToolPaths::spctl ? 1 : 0, line};
    };
    // Only the update file is read as a dictionary. The App Store file reads as a list, and every
    // other path is refused.
    const auto read = [](const QString& path) -> SecurityCheck::PreferenceFile {
        if (path.endsWith("SoftwareUpdate.plist"))
            return {true, QVariant(QVariantMap{{"AutomaticDownload", true}})};
        if (path.endsWith("commerce.plist"))
            return {true, QVariant(QVariantList{1})}; // not a dictionary
        return {false, std::nullopt};
    };
    const SecurityInputs in = SecurityCheck::gather(run, read);
    const QString fw = ToolPaths::socketfilterfw;
    EXPECT_EQ(in.firewallGlobal, fw + " --getglobalstate");
    EXPECT_EQ(in.stealth, fw + " --getstealthmode");
    EXPECT_EQ(in.blockAll, fw + " --getblockall");
    EXPECT_EQ(in.allowSigned, fw + " --getallowsigned");
    // A tool that gave no output leaves its field unread.
    EXPECT_EQ(in.fileVault, std::nullopt);
    EXPECT_EQ(in.gatekeeper, QString(ToolPaths::spctl) + " --status"); // a failing tool's text still counts
    EXPECT_EQ(in.sip, QString(ToolPaths::csrutil) + " status");
    EXPECT_EQ(in.disabledServices, QString(ToolPaths::launchctl) + " print-disabled system");
    EXPECT_EQ(in.cups, QString(ToolPaths::cupsctl));
    EXPECT_EQ(in.softwareUpdate, (QVariantMap{{"AutomaticDownload", true}}));
    // A file that is read but is not a dictionary counts as unread.
    EXPECT_EQ(in.appStore, std::nullopt);
    // The NAT path was refused by the reader, yet the field holds an empty map, not nullopt.
    EXPECT_EQ(in.nat, QVariantMap()); // a missing NAT file is an empty dictionary
    // One call per command: nothing is asked twice and nothing beyond the nine.
    EXPECT_EQ(asked.size(), 9);
}

TEST(SecurityCheckTest, GatherOnThisMachineRunsOnlyReadOnlyCommands)
{
    // VellCommand keeps one log across tests, so only entries added after this point belong to
    // this gather.
    const qsizetype before = VellCommand::log().size();
    const SecurityInputs in = SecurityCheck::gather();
    const QStringList added = VellCommand::log().mid(before);
    const QString fw = ToolPaths::socketfilterfw;
    // The exact commands and their order; each one reads settings and none changes them.
    EXPECT_EQ(added,
              (QStringList{fw + " --getglobalstate", fw + " --getstealthmode", fw + " --getblockall",
                           fw + " --getallowsigned", QString(ToolPaths::fdesetup) + " status",
                           QString(ToolPaths::spctl) + " --status", QString(ToolPaths::csrutil) + " status",
                           QString(ToolPaths::launchctl) + " print-disabled system", QString(ToolPaths::cupsctl)}));
    // Set even when the NAT file is absent, which is the case off macOS.
    EXPECT_TRUE(in.nat.has_value());
#ifndef Q_OS_MACOS
    // None of the Mac's tools or preference files exist here (a printing
    // system may, but without the service list sharing stays unread): every
    // item reads as unknown and nothing breaks.
    EXPECT_EQ(in.firewallGlobal, std::nullopt);
    // The update file is not there either, so its field stays unread.
    EXPECT_EQ(in.softwareUpdate, std::nullopt);
    for (const SecurityItem& i : SecurityCheck::evaluate(in))
        EXPECT_EQ(i.status, CheckStatus::unknown) << i.id.toStdString();
#endif
}
