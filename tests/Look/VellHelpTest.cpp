/*
 * Checks the help book the application hands to the kit: page order, titles and keywords, the
 * developer page that only appears when its preference is on, wording rules over the whole text,
 * exact fragments each page must quote, platform-dependent key names and folder text, search
 * ranking and the page each screen's help button opens. Helpers pull page IDs and headings, find a
 * page by ID, and reinstall the kit so CRVNHelp sees the current topics. The fixture clears the
 * developer-notes preference after each test, so one test's setting never carries into the next.
 */
#include "Look/VellHelp.h"
#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Kit/Help.h"
#include "Kit/Kit.h"
#include "Platform/Settings.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QStringList ids(const QList<CRVNHelpTopic>& pages)
{
    QStringList out;
    for (const CRVNHelpTopic& p : pages)
        out.append(p.id);
    return out;
}

// Looks only in userTopics(), so the developer page and the kit's own pages are never found here.
// A missing ID records a failure and returns an empty topic, so the caller's contains() check
// fails instead of the test crashing.
CRVNHelpTopic pageWithID(const QString& id)
{
    for (const CRVNHelpTopic& p : VellHelp::userTopics()) {
        if (p.id == id)
            return p;
    }
    ADD_FAILURE() << "no page " << id.toStdString();
    return {};
}

// Headings come from the kit's markup parser, not from a text search, so only real heading blocks
// count.
QStringList headings(const CRVNHelpTopic& page)
{
    QStringList out;
    for (const CRVNHelpBlock& b : CRVNHelpMarkup::parse(page.body)) {
        if (b.kind == CRVNHelpBlock::Kind::heading)
            out.append(b.text);
    }
    return out;
}

// The book as the application hands it to the kit, with the kit's pages.
QList<CRVNHelpTopic> installedBook()
{
    // Reinstalling on every call picks up the developer-notes preference as it stands right now,
    // because topics() is read fresh each time.
    CRVNKit::install(std::nullopt, VellHelp::topics(), {});
    return CRVNHelp::allTopics();
}

// Titles and bodies of the whole book, as one text.
QString corpus()
{
    // The honesty line is added first, so the wording rules below also cover that line, not only
    // the pages.
    QString text = VellInfo::honestyLine;
    for (const CRVNHelpTopic& p : installedBook())
        text += u'\n' + p.title + u'\n' + p.body;
    return text;
}

class VellHelpBook : public ::testing::Test {
protected:
    // Removing the key puts back the state in which the developer page is hidden.
    void TearDown() override { Settings::shared().remove(VellPrefs::devNotesKey); }
};

} // namespace

TEST_F(VellHelpBook, PagesInBookOrderWithTheirTitlesAndKeywords)
{
    const struct {
        const char* id;
        const char* title;
        QStringList keywords;
    } pages[] = {
        {"start", "Welcome — start here", {"begin", "welcome", "first", "quick start", "overview", "tour"}},
        {"firewall-basics",
         "How firewalls work (in plain words)",
         {"firewall", "what is", "explain", "incoming", "outgoing", "gatekeeper", "basics"}},
        {"macos-security",
         "How macOS keeps your Mac safe",
         {"security", "layers", "xprotect", "gatekeeper", "sip", "filevault", "protection", "macos"}},
        {"can-cannot",
         "What Portmoor can and cannot do",
         {"limits", "can't", "cannot", "features", "capabilities", "block", "honest"}},
        {"screen-vell", "Screen: Vell (the dashboard)", {"dashboard", "overview", "graph", "home", "vell"}},
        {"screen-live",
         "Screen: Live Connections",
         {"live", "connections", "now", "current", "columns", "loopback", "listening", "owner", "details"}},
        {"screen-apps", "Screen: Apps", {"apps", "status", "new", "allowed", "suspicious", "already here", "trust"}},
        {"screen-rules",
         "Screen: Rules",
         {"rules", "allow", "alert", "block", "import", "export", "tester", "pmrules"}},
        {"rules-how",
         "How rules are matched",
         {"matching", "specific", "priority", "order", "cidr", "range", "wildcard", "pattern", "host name", "port",
          "protocol"}},
        {"screen-alerts",
         "Screen: Alerts and pop-up warnings",
         {"alerts", "warnings", "popup", "pop-up", "notification", "allow", "suspicious", "dismiss"}},
        {"screen-history",
         "Screen: History",
         {"history", "past", "log", "search", "chart", "export", "csv", "records"}},
        {"screen-security",
         "Screen: Mac Security Check",
         {"security check", "score", "filevault", "gatekeeper", "sip", "updates", "sharing", "remote login", "ssh",
          "stealth"}},
        {"screen-firewall",
         "Screen: macOS Firewall",
         {"macos firewall", "socketfilterfw", "stealth", "block all", "incoming", "password", "administrator"}},
        {"menu-bar",
         "The menu-bar vell and running in the background",
         {"menu bar", "menubar", "background", "dock", "login", "start at login", "quit", "status dot",
          "window closed"}},
        {"screen-settings",
         "Screen: Settings",
         {"settings", "preferences", "interval", "dns", "privacy", "notifications", "clear"}},
        {"blocking-coming",
         "Blocking outgoing traffic — coming in an update",
         {"block", "blocking", "outgoing", "system extension", "network extension", "content filter", "update",
          "pending"}},
        {"network-words",
         "Addresses, ports and protocols explained",
         {"ip", "address", "ipv4", "ipv6", "private", "dns", "port", "tcp", "udp", "quic", "glossary", "multicast"}},
        {"privacy",
         "Privacy: what stays on your Mac",
         {"privacy", "data", "cloud", "rdap", "registry", "whois", "tracking", "stored"}},
        {"export", "Exporting your data", {"export", "csv", "backup", "save", "numbers", "excel", "report"}},
        {"troubleshooting",
         "Troubleshooting",
         {"problem", "not working", "empty", "help", "fix", "error", "notifications", "password", "couldn't read"}},
        {"faq", "Questions and answers", {"faq", "questions", "slow", "vpn", "allow", "safe", "macos connections"}},
        {"shortcuts", "Keyboard shortcuts and menus", {"keyboard", "shortcuts", "menu", "keys", "command"}},
    };
    // userTopics() is the book without the developer page. Keywords are compared as whole lists,
    // so their order and spelling matter as much as their presence.
    const QList<CRVNHelpTopic>& book = VellHelp::userTopics();
    ASSERT_EQ(book.size(), 22);
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(book[i].id, pages[i].id);
        EXPECT_EQ(book[i].title, QString::fromUtf8(pages[i].title));
        EXPECT_EQ(book[i].keywords, pages[i].keywords) << pages[i].id;
    }
}

TEST_F(VellHelpBook, DeveloperPageOnlyWhenItsPreferenceIsOn)
{
    const struct {
        QVariant stored;
        bool shown;
    } cases[] = {{QVariant(), false}, {false, false}, {true, true}, {QStringLiteral("no"), false}};
    for (const auto& c : cases) {
        // An invalid QVariant stands for "never set", so the key is removed rather than stored as
        // empty.
        if (c.stored.isValid())
            Settings::shared().setValue(VellPrefs::devNotesKey, c.stored);
        else
            Settings::shared().remove(VellPrefs::devNotesKey);
        const QStringList pages = ids(VellHelp::topics());
        ASSERT_EQ(pages.size(), c.shown ? 23 : 22) << c.stored.toString().toStdString();
        EXPECT_EQ(pages.last() == "developer-notes", c.shown);
        // The kit's pages come after it.
        const QStringList book = ids(installedBook());
        // The kit adds two pages of its own, look and about, after the application's pages: 22 + 2
        // = 24, or 25 with the developer page.
        EXPECT_EQ(book.size(), c.shown ? 25 : 24);
        EXPECT_EQ(book.mid(book.size() - 3), c.shown ? QStringList({"developer-notes", "look", "about"})
                                                     : QStringList({"shortcuts", "look", "about"}));
    }
    // developerNotes() can be called directly whatever the preference says, so its body is checked
    // here after the loop.
    const CRVNHelpTopic dev = VellHelp::developerNotes();
    EXPECT_TRUE(dev.body.contains("Developer ID"));
    EXPECT_TRUE(dev.body.contains(VellHelp::developerTeamID));
}

TEST_F(VellHelpBook, ContentRules)
{
    const QList<CRVNHelpTopic> book = installedBook();
    qsizetype words = 0;
    for (const CRVNHelpTopic& p : book)
        words += p.body.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
    EXPECT_GE(words, 4000);
    // More than the 22 user pages shows that the kit's own pages were included in the count.
    EXPECT_GT(book.size(), 22);

    const QString text = corpus();
    const QString lower = text.toLower();
    // The banned phrases are matched against lower-cased text, so any capitalisation of them
    // fails.
    for (const char* phrase :
         {"100% safe", "100% protection", "complete protection", "fully protected", "guaranteed", "blocks all threats",
          "bulletproof", "unhackable", "replaces macos", "replace the macos firewall", "virus-free"})
        EXPECT_FALSE(lower.contains(QLatin1String(phrase))) << phrase;
    // "total protection" must appear at least once, and each time only inside "promise total
    // protection", the page's list of things the app cannot do.
    const qsizetype total = lower.count(QStringLiteral("total protection"));
    EXPECT_GE(total, 1);
    EXPECT_EQ(total, lower.count(QStringLiteral("promise total protection")));
    EXPECT_TRUE(text.contains("does not replace it"));
    EXPECT_TRUE(pageWithID("can-cannot").body.contains("Stop outgoing connections"));
    // The maker is only ever named in full.
    EXPECT_FALSE(QString(text).remove(QStringLiteral("Corvane (CRVN)")).contains("Corvane"));
}

TEST_F(VellHelpBook, PagesCarryTheSystemsOwnTexts)
{
    // Several fragments are built from VellInfo and VellHelp values, so a page must quote those
    // values verbatim, including the bullet, dash and quotation characters, rather than a
    // paraphrase.
    const struct {
        const char* id;
        QString fragment;
    } cases[] = {
        {"start", "## What Portmoor is — and isn't\n" + VellInfo::honestyLine + "\n\nIn this version"},
        {"start", "from 85% to 200%"},
        {"screen-rules", "\u2022 Block: " + VellInfo::blockingPending + ". Block rules are saved"},
        {"screen-firewall", "## Outgoing blocking\n" + VellInfo::blockingPending +
                                ". See \u201CBlocking outgoing traffic \u2014 coming in an update\u201D."},
        {"can-cannot", "\u2022 Stop outgoing connections."},
        {"can-cannot", "\u2022 Promise total protection. No app can."},
        {"can-cannot", "every 3 seconds by default"},
        {"screen-vell", "the five newest"},
        {"screen-alerts", "at most three notifications are shown per look"},
        {"screen-history", "per 15 minutes (today), per 3 hours (7 days) or per day"},
        {"screen-security", "\"7 of 9 look good\""},
        {"screen-settings", "30 days, 90 days (default), 1 year or forever"},
        {"screen-settings", "1 to 15 seconds; 3 is a good balance"},
        {"troubleshooting", "up to 15 letters"},
        {"network-words", "192.168.x.x, 10.x.x.x, 172.16–31.x.x, and IPv6 starting fd"},
        {"network-words", "169.254.x.x, fe80::"},
        {"network-words", "224.x.x.x and above, ff…"},
        {"network-words", "100.64–127.x.x"},
        {"network-words",
         "443 is secure web (HTTPS), 80 plain web, 53 DNS, 993 secure email, 5223 Apple push notifications, 22 SSH"},
        {"rules-how", "/8 is huge, /24 is 256 addresses, /32 is one address"},
        {"privacy", "\"" + VellHelp::dataFolderText() + "\""},
        {"shortcuts", "\u2022 " + VellHelp::key("1") + " \u2026 " + VellHelp::key("9") + " \u2014 switch screens"},
        {"shortcuts", "\u2022 " + VellHelp::key("E", true) + " \u2014 Export Everything\u2026"},
    };
    // The page ID and the fragment are printed on failure, because many cases share the same page.
    for (const auto& c : cases)
        EXPECT_TRUE(pageWithID(c.id).body.contains(c.fragment)) << c.id << ": " << c.fragment.toStdString();

    // Section headings, in order, where the pages have them.
    EXPECT_EQ(headings(pageWithID("start")),
              QStringList({"Your first five minutes", "What Portmoor is — and isn't", "Getting around"}));
    // For these two pages only the number of headings is fixed, not their wording.
    EXPECT_EQ(headings(pageWithID("faq")).size(), 7);
    EXPECT_EQ(headings(pageWithID("troubleshooting")).size(), 6);
    // These pages must have no headings at all.
    for (const char* id : {"screen-vell", "screen-history", "screen-settings", "privacy", "export", "shortcuts"})
        EXPECT_TRUE(headings(pageWithID(id)).isEmpty()) << id;
}

TEST_F(VellHelpBook, PlatformFactsFromOnePlace)
{
    // This build's platform writes the command key as Ctrl, and its data
    // folder is under the home folder, written with "~".
    EXPECT_EQ(VellHelp::key("N"), "Ctrl+N");
    EXPECT_EQ(VellHelp::key("E", true), "Ctrl+Shift+E");
    QString folder = VellHelp::dataFolderText();
    EXPECT_TRUE(folder.endsWith("/CRVN Portmoor/"));
    // A leading "~" is expanded to the home folder before comparing, so a shortened form and the
    // full path are treated as equal.
    if (folder.startsWith(u'~'))
        folder.replace(0, 1, QDir::homePath());
    // cleanPath removes the trailing slash and any doubled separators on both sides, so only the
    // folder itself is compared.
    EXPECT_EQ(QDir::cleanPath(folder), QDir::cleanPath(VellInfo::dataFolder()));
    for (const CRVNHelpTopic& p : installedBook()) {
        // No page may hard-code a command-key symbol or a "~/Library" path; such platform facts
        // must come from key() and dataFolderText().
        EXPECT_FALSE(p.body.contains(u'\u2318')) << p.id.toStdString();
        EXPECT_FALSE(p.body.contains("~/Library")) << p.id.toStdString();
    }
    EXPECT_TRUE(pageWithID("shortcuts").body.contains("\u2022 Ctrl+? or F1 \u2014 this Help."));
}

TEST_F(VellHelpBook, SearchesFindTheirPages)
{
    // Called only to install the book into the kit; the returned list is not needed here.
    installedBook();
    const struct {
        const char* query;
        const char* page;
        bool first;
    } cases[] = {
        {"stealth", "screen-firewall", false}, {"block outgoing", "blocking-coming", true},
        {"cidr", "rules-how", false},          {"ipv6", "network-words", false},
        {"IPv6", "network-words", false},      {"filevault", "macos-security", false},
    };
    for (const auto& c : cases) {
        const QStringList found = ids(CRVNHelp::search(c.query));
        EXPECT_TRUE(found.contains(c.page)) << c.query;
        if (c.first) {
            // value(0) returns an empty string when nothing was found, so an empty result fails
            // this check instead of indexing out of range.
            EXPECT_EQ(found.value(0), c.page) << c.query;
        }
    }
}

TEST_F(VellHelpBook, EveryScreensHelpButtonOpensItsOwnPage)
{
    installedBook();
    const struct {
        const char* screen;
        const char* page;
    } cases[] = {
        {"dashboard", "screen-vell"},    {"live", "screen-live"},         {"apps", "screen-apps"},
        {"rules", "screen-rules"},       {"alerts", "screen-alerts"},     {"history", "screen-history"},
        {"security", "screen-security"}, {"firewall", "screen-firewall"}, {"settings", "screen-settings"},
    };
    for (const auto& c : cases) {
        // Maps the name a screen uses for itself to the ID of its help page.
        const QString id = VellHelp::screenTopic(c.screen);
        EXPECT_EQ(id, c.page);
        // Opened as the window opens it: its own page, not the fallback.
        const auto shown = CRVNHelp::pageShown({}, std::nullopt, id);
        // pageShown returns an optional. It must hold a page, and that page's ID must be the one
        // asked for.
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->id, c.page);
    }
    // A page that no screen opens directly must also be shown as itself when asked for by ID.
    const auto rules = CRVNHelp::pageShown({}, std::nullopt, QStringLiteral("rules-how"));
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->id, "rules-how");
}
