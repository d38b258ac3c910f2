/*
 * Runs two self-test groups: one on themes and zoom, one on the built-in help. lookChecks counts
 * the themes, checks contrast for the extra themes, switches to each theme in turn and probes how
 * zoom is clamped. helpChecks checks the help topics for size, required ids, a topic for every
 * screen, search results, hidden developer notes, forbidden wording and the maker credit.
 * lookAndHelpTests saves the developer-notes preference and the installed topic list. It turns the
 * notes off and installs VellHelp's topics, runs helpChecks, then puts both back as they were.
 */
#include "App/Screen.h"
#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Kit/About.h"
#include "Kit/Help.h"
#include "Kit/KitHost.h"
#include "Kit/Theme.h"
#include "Kit/Zoom.h"
#include "Look/VellColors.h"
#include "Look/VellHelp.h"
#include "Look/VellThemes.h"
#include "Platform/Settings.h"
#include "Screens/ScreenHeader.h"
#include "Security/SecurityCheck.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/Samples.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace VellSelfTest {

namespace {

// Each id here must be present. Any that are absent are listed by name in the failure message.
const QStringList requiredTopics{"start",
                                 "firewall-basics",
                                 "macos-security",
                                 "can-cannot",
                                 "screen-vell",
                                 "screen-live",
                                 "screen-apps",
                                 "screen-rules",
                                 "rules-how",
                                 "screen-alerts",
                                 "screen-history",
                                 "screen-security",
                                 "screen-firewall",
                                 "screen-settings",
                                 "menu-bar",
                                 "blocking-coming",
                                 "network-words",
                                 "privacy",
                                 "export",
                                 "troubleshooting",
                                 "faq",
                                 "shortcuts",
                                 "about"};

// Lowercase because they are matched against the lowercased corpus.
const QStringList forbiddenPhrases{"100% safe",           "100% protection",
                                   "complete protection", "fully protected",
                                   "guaranteed",          "blocks all threats",
                                   "bulletproof",         "unhackable",
                                   "replaces macos",      "replace the macos firewall",
                                   "virus-free"};

// Removed from the help text before searching for the bare credit name, so only mentions outside
// this full form count.
const QString makerFullName = QStringLiteral("Corvane (CRVN)");

bool hasTopic(const QList<CRVNHelpTopic>& topics, const QString& id)
{
    return std::any_of(topics.begin(), topics.end(), [&id](const CRVNHelpTopic& t) { return t.id == id; });
}

std::optional<CRVNHelpTopic> topic(const QList<CRVNHelpTopic>& topics, const QString& id)
{
    for (const CRVNHelpTopic& t : topics)
        if (t.id == id)
            return t;
    return std::nullopt;
}

bool searchFinds(const QString& query, const QString& id)
{
    return hasTopic(CRVNHelp::search(query), id);
}

bool readable(const CRVNTheme& t)
{
    using RGB = CRVNTheme::RGB;
    // Text on the background must reach 7:1 and the other pairs 4.5:1. White on the accent stands
    // for button text.
    return RGB::contrast(t.text, t.bg) >= 7.0 && RGB::contrast(t.text, t.panelTop) >= 4.5 &&
           RGB::contrast(t.dim, t.panelBottom) >= 4.5 && RGB::contrast(RGB{1, 1, 1}, t.accent) >= 4.5;
}

void lookChecks(PMTestRun& run)
{
    run.begin(QStringLiteral("Look: themes and zoom"));
    const QList<CRVNTheme> all = CRVNThemes::all();
    QStringList names;
    for (const CRVNTheme& t : all)
        names << t.name;
    // The total of seven is the six built-in themes plus one extra.
    run.check(CRVNThemes::builtIn().size() == 6 && all.size() == 7,
              QStringLiteral("the six CRVN themes plus Titanium Vell: ") + names.join(QStringLiteral(", ")));
    run.check(CRVNThemes::defaultID() == VellThemes::titaniumID, QStringLiteral("Titanium Vell is the default look"));
    for (const CRVNTheme& t : VellThemes::extras())
        run.check(readable(t), t.name + QStringLiteral(": text, secondary text and button text are easy to read"));
    for (const CRVNTheme& t : all) {
        CRVNThemes::setCurrentID(t.id);
        // Both the theme store and a freshly built VellColors must report the id just set.
        run.check(CRVNThemes::current().id == t.id && VellColors().t.id == t.id,
                  QStringLiteral("theme switch: ") + t.name);
    }

    // Asking 3.0 should give the upper limit 2.0, asking 0.5 the lower limit 0.85, and 1.3 stays
    // as asked. The comparison is exact, so value() must return the limits unchanged.
    CVZoom::setValue(3.0);
    const double high = CVZoom::value();
    CVZoom::setValue(0.5);
    const double low = CVZoom::value();
    CVZoom::setValue(1.3);
    const double kept = CVZoom::value();
    run.check(high == 2.0 && low == 0.85 && kept == 1.3,
              QStringLiteral("zoom limited to 85%\u2013200% (asked 300% \u2192 ") +
                  QString::number(std::lround(high * 100)) + QStringLiteral("%, 50% \u2192 ") +
                  QString::number(std::lround(low * 100)) + QStringLiteral("%)"));
}

int words(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The pattern is built once. Skipping empty parts keeps leading or trailing blanks from
    // counting, so "  a  b " gives 2.
    return int(text.split(blanks, Qt::SkipEmptyParts).size());
}

// Everything the help says: the honesty line, every page, and what the
// Security Check explains and advises.
QString corpus(const QList<CRVNHelpTopic>& topics)
{
    // The Security Check text comes only from items evaluated for goodInputs().
    QStringList parts{VellInfo::honestyLine};
    for (const CRVNHelpTopic& t : topics)
        parts << t.title + u'\n' + t.body;
    for (const SecurityItem& item : SecurityCheck::evaluate(goodInputs()))
        parts << item.explanation + item.advice;
    return parts.join(u'\n');
}

void helpChecks(PMTestRun& run)
{
    run.begin(QStringLiteral("Help: built in, searchable, start to finish, honest"));
    const QList<CRVNHelpTopic> topics = CRVNHelp::allTopics();

    int total = 0;
    for (const CRVNHelpTopic& t : topics)
        total += words(t.body);
    // At least 4000 words of topic bodies; titles are not counted.
    run.check(total > 3999, QStringLiteral("a large help file: ") + QString::number(total) + QStringLiteral(" words"));

    QStringList missing;
    for (const QString& id : requiredTopics)
        if (!hasTopic(topics, id))
            missing << u'"' + id + u'"';
    run.check(missing.isEmpty(), QStringLiteral("every screen and subject has a topic") +
                                     (missing.isEmpty() ? QString()
                                                        : QStringLiteral(" \u2014 missing [") +
                                                              missing.join(QStringLiteral(", ")) + u']'));

    // Every screen's help topic id must be one of the installed topics.
    run.check(std::all_of(Screens::allCases.begin(), Screens::allCases.end(),
                          [&topics](Screen s) { return hasTopic(topics, ScreenHeader::helpTopic(s)); }),
              QStringLiteral("every screen's Help button opens a real topic"));

    const auto blocking = CRVNHelp::search(QStringLiteral("block outgoing"));
    // For "block outgoing" the blocking topic must be the first result. The other searches only
    // need their topic somewhere in the results.
    run.check(searchFinds(QStringLiteral("stealth"), QStringLiteral("screen-firewall")) && !blocking.isEmpty() &&
                  blocking.first().id == u"blocking-coming" &&
                  searchFinds(QStringLiteral("cidr"), QStringLiteral("rules-how")) &&
                  searchFinds(QStringLiteral("ipv6"), QStringLiteral("network-words")),
              QStringLiteral("search finds stealth, blocking, ranges, IPv6"));

    run.check(!hasTopic(topics, QStringLiteral("developer-notes")),
              QStringLiteral("developer notes are hidden from users"));
    // The preference is turned on only to build a fresh topic list, and removed again straight
    // after the check.
    Settings::shared().setValue(VellPrefs::devNotesKey, true);
    const auto notes = topic(VellHelp::topics(), QStringLiteral("developer-notes"));
    run.check(notes && notes->body.contains(VellHelp::developerTeamID) && notes->body.contains(u"Developer ID"),
              QStringLiteral("\u2026and appear only when pm.showDeveloperNotes is set"));
    Settings::shared().remove(VellPrefs::devNotesKey);

    const QString text = corpus(topics);
    const QString lower = text.toLower();
    run.check(std::none_of(forbiddenPhrases.begin(), forbiddenPhrases.end(),
                           [&lower](const QString& phrase) { return lower.contains(phrase); }),
              QStringLiteral("no promises of total protection and no claim to replace macOS security (") +
                  QString::number(forbiddenPhrases.size()) + QStringLiteral(" phrases checked)"));

    // n occurrences split the text into n + 1 pieces. If every "total protection" is preceded by
    // "promise ", both counts match: two such occurrences give 3 and 3. pieces > 1 requires at
    // least one occurrence.
    const qsizetype pieces = lower.split(QStringLiteral("total protection")).size();
    const qsizetype promised = lower.split(QStringLiteral("promise total protection")).size();
    run.check(pieces > 1 && pieces == promised,
              QStringLiteral(
                  "\u201ctotal protection\u201d only ever appears as \u201ccan't promise total protection\u201d (") +
                  QString::number(pieces - 1) + QStringLiteral("\u00d7)"));

    const auto canCannot = topic(topics, QStringLiteral("can-cannot"));
    // Case-sensitive, unlike the phrase checks, because it searches the original text.
    run.check(text.contains(QStringLiteral("does not replace it")) && canCannot &&
                  canCannot->body.contains(QStringLiteral("Stop outgoing connections")),
              QStringLiteral("help says plainly what it can't do"));

    // The search runs on a copy, so `text` keeps the full credit for later use.
    run.check(!QString(text).remove(makerFullName).contains(CRVNKitHost::creditName),
              QStringLiteral("no bare \u201cCorvane\u201d anywhere in help"));
    run.check(CRVNAbout::creditLine == u"by Corvane (CRVN)" &&
                  CRVNKitHost::creditURL().toString() == VellInfo::makerAddress &&
                  CRVNKitHost::appName() == u"CRVN Portmoor",
              QStringLiteral("About and Help credit Corvane with the link; name shows CRVN"));
}

} // namespace

void lookAndHelpTests(PMTestRun& run)
{
    lookChecks(run);

    // The help is checked as a user who never asked for the developer notes
    // sees it, whatever this machine's user chose: the preference is off
    // while the group runs, and the user's choice and pages come back after.
    Settings& settings = Settings::shared();
    // An empty optional records that the key was absent, so that it is removed rather than written
    // back afterwards.
    const std::optional<QVariant> devNotes = settings.contains(VellPrefs::devNotesKey)
                                                 ? std::optional(settings.value(VellPrefs::devNotesKey))
                                                 : std::nullopt;
    const QList<CRVNHelpTopic> installed = CRVNHelp::topics();
    settings.remove(VellPrefs::devNotesKey);
    // Topics are installed after the key is removed, so they are built without the developer
    // notes.
    CRVNHelp::setTopics(VellHelp::topics());

    helpChecks(run);

    // Restores the preference and the installed topics exactly as found, whatever helpChecks
    // changed.
    if (devNotes)
        settings.setValue(VellPrefs::devNotesKey, *devNotes);
    else
        settings.remove(VellPrefs::devNotesKey);
    CRVNHelp::setTopics(installed);
}

} // namespace VellSelfTest
