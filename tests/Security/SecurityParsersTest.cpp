/*
 * Checks each SecurityParsers function against command output and property-list values, from both
 * inline strings and recorded samples. Most parsers take optional text and return an optional
 * result, so each group covers three outcomes: a recognised verdict, text that names no verdict
 * and gives nullopt, and absent input that also gives nullopt. The line and list parsers are also
 * checked for the order they keep and for how a later line overrides or discards an earlier one.
 * The preference and NAT readers take maps instead, and must tell a missing map apart from a map
 * that lacks the key.
 */
#include "Security/SecurityParsers.h"
#include "SecuritySamples.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace SecurityParsers;

namespace {

using Text = std::optional<QString>;
// Absent command output, as distinct from empty text; passing it checks that having no output
// gives no verdict.
const Text none;

// One input and the verdict expected for it; nullopt marks text the parser must not claim to
// understand.
struct BoolCase {
    Text text;
    std::optional<bool> expected;
};

void expectAll(std::optional<bool> (*parse)(const Text&), const std::vector<BoolCase>& cases)
{
    for (const BoolCase& c : cases)
        EXPECT_EQ(parse(c.text), c.expected) << (c.text ? c.text->toStdString() : "<none>");
}

} // namespace

TEST(SecurityParsersTest, FirewallSwitchesReadOnOffAndOldWording)
{
    // State = 1 and State = 2 both read as on, and a bare State = 0 is enough for off, so the
    // verdict comes from the state number rather than the sentence.
    expectAll(firewallOn, {{"Firewall is enabled. (State = 1)\n", true},
                           {"Firewall is enabled. (State = 2)", true},
                           {"Firewall is disabled. (State = 0)", false},
                           {"State = 0", false},
                           {"command not found", std::nullopt},
                           {"", std::nullopt},
                           {none, std::nullopt}});
    // Two wordings are accepted, "mode is on/off" and "Stealth mode enabled/disabled", and both
    // give the same verdicts.
    expectAll(stealthOn, {{"Firewall stealth mode is on", true},
                          {"Firewall stealth mode is off", false},
                          {"Stealth mode enabled", true},
                          {"Stealth mode disabled", false},
                          // "is on" needs its leading blank: "this on" is no answer.
                          {"this on", std::nullopt},
                          {"", std::nullopt}});
    // Both lower-case and upper-case verdict words are accepted, so a change in case between tool
    // wordings does not lose the answer.
    expectAll(blockAllOn, {{"Firewall has block all state set to enabled.", true},
                           {"Firewall has block all state set to disabled.", false},
                           {"Block all ENABLED!", true},
                           {"Block all DISABLED!", false},
                           {"garbage", std::nullopt},
                           {none, std::nullopt}});
    // An error line from the tool gives nullopt rather than false, so a failed check is never
    // reported as switched off.
    expectAll(gatekeeperOn, {{"assessments enabled\n", true},
                             {"assessments disabled", false},
                             {"spctl: error", std::nullopt},
                             {none, std::nullopt}});
    // The key is found on any line of a multi-line listing, not only on the first.
    expectAll(printerSharing, {{"_share_printers=1", true},
                               {"_share_printers=0", false},
                               {"_debug_logging=0\n_share_printers=0\n", false},
                               // The key is matched as printed, not lower-cased.
                               {"_SHARE_PRINTERS=1", std::nullopt},
                               {"", std::nullopt},
                               {none, std::nullopt}});
}

TEST(SecurityParsersTest, AllowSignedReadsEachLineAndLaterLinesWin)
{
    // Each line sets its own field: the built-in line sets the first and the downloaded line sets
    // the second.
    EXPECT_EQ(allowSigned(QString("Automatically allow built-in signed software ENABLED.\n"
                                  "Automatically allow downloaded signed software DISABLED.")),
              (AllowSigned{true, false}));
    EXPECT_EQ(allowSigned(SecuritySamples::text("good/allowSigned.txt")), (AllowSigned{true, true}));
    EXPECT_EQ(allowSigned(SecuritySamples::text("bad/allowSigned.txt")), (AllowSigned{false, false}));
    // A later line without a verdict clears the earlier one.
    EXPECT_EQ(allowSigned(QString("built-in ENABLED\nbuilt-in maybe")), (AllowSigned{std::nullopt, std::nullopt}));
    // Empty text and absent text both give the default value, with neither field set.
    EXPECT_EQ(allowSigned(QString("")), AllowSigned{});
    EXPECT_EQ(allowSigned(none), AllowSigned{});
}

TEST(SecurityParsersTest, FileVaultAndSipReadEveryState)
{
    // The encryption line wins over the On line above it, and a decryption line alone is enough
    // for decrypting, so a state in progress outranks the base state.
    const std::vector<std::pair<Text, std::optional<FileVault>>> vault{
        {"FileVault is On.", FileVault::on},
        {"FileVault is Off.", FileVault::off},
        {"FileVault is On.\nEncryption in progress: Percent completed = 12.3", FileVault::encrypting},
        {"Decryption in progress: Percent completed = 40", FileVault::decrypting},
        {"", std::nullopt},
        {none, std::nullopt}};
    for (const auto& [text, expected] : vault)
        EXPECT_EQ(fileVault(text), expected) << text.value_or("<none>").toStdString();

    // The whole status prefix is required, so the bare "status: enabled." gives nullopt; the
    // unknown status with a custom configuration maps to SIP::custom.
    const std::vector<std::pair<Text, std::optional<SIP>>> sips{
        {"System Integrity Protection status: enabled.", SIP::on},
        {"System Integrity Protection status: disabled.", SIP::off},
        {"System Integrity Protection status: unknown (Custom Configuration).", SIP::custom},
        {"command not found", std::nullopt},
        {"status: enabled.", std::nullopt},
        {"", std::nullopt},
        {none, std::nullopt}};
    for (const auto& [text, expected] : sips)
        EXPECT_EQ(sip(text), expected) << text.value_or("<none>").toStdString();
}

TEST(SecurityParsersTest, FirewallAppListKeepsPathsWholeAndInOrder)
{
    // The sample has paths that contain spaces and apostrophes; each must come back whole, with
    // the entries in listing order.
    const QList<FirewallAppEntry> apps = firewallApps(SecuritySamples::text("firewall-apps.txt"));
    EXPECT_EQ(apps, (QList<FirewallAppEntry>{{"/Applications/My App.app", true},
                                             {"/usr/sbin/smbd", false},
                                             {"/Applications/Qu'arbo's Tool.app", true}}));

    // A numbered line without its verdict is dropped when the next one comes,
    // and a verdict with no path before it is ignored.
    EXPECT_EQ(firewallApps(QString("(Allow incoming connections)\n"
                                   "1 : /Applications/Lost.app\n"
                                   "2 : /Applications/Kept.app\n"
                                   "\t(Block incoming connections)\n"
                                   "3 : /Applications/Last.app\n")),
              (QList<FirewallAppEntry>{{"/Applications/Kept.app", false}}));
    EXPECT_TRUE(firewallApps(none).isEmpty());
    EXPECT_TRUE(firewallApps(QString("")).isEmpty());
}

TEST(SecurityParsersTest, ServicesReadNewAndOldWordingAlike)
{
    // The new and old listing formats must produce the same map.
    const QMap<QString, bool> expected{{"com.openssh.sshd", true}, {"com.apple.smbd", false}};
    EXPECT_EQ(servicesEnabled(SecuritySamples::text("launchd-new.txt")), expected);
    EXPECT_EQ(servicesEnabled(SecuritySamples::text("launchd-old.txt")), expected);

    // Every service line in the bad sample is read, including an enabled one.
    const QMap<QString, bool> all = servicesEnabled(SecuritySamples::text("bad/disabledServices.txt"));
    EXPECT_EQ(all.size(), 4);
    EXPECT_TRUE(all.value("com.apple.AEServer"));

    // Trace: "a" has no verdict word and is skipped; "b" with padding reads as true, and the later
    // "b => disabled" then overwrites it with false; "c" is split across two lines and is skipped.
    // Only b remains.
    EXPECT_EQ(servicesEnabled(QString("\"a\" => maybe\n\"b\" =>  ENABLED \t\n\"b\" => disabled\n\"c\n=> true")),
              (QMap<QString, bool>{{"b", false}}));
    EXPECT_TRUE(servicesEnabled(QString("garbage")).isEmpty());
    EXPECT_TRUE(servicesEnabled(none).isEmpty());

    // The watched labels named by a line servicesEnabled does not read as
    // theirs; a label not watched, or one inside a longer label, is none of them.
    const QStringList watched{"a", "b", "c", "d", "e", "f", "g", "h", "com.openssh.sshd"};
    // a has an unknown verdict, c is broken over two lines, d uses a colon, e ends in CRLF, f is
    // unquoted and g appears on a line read as x's, so all six are reported; b is read, x and z
    // are not watched, and h occurs only inside h.i and i-h.
    EXPECT_EQ(servicesNotUnderstood(QString("\"a\" => maybe\n\"b\" =>  ENABLED \t\n\"c\n=> true\n\"d\": enabled\n"
                                            "\"e\" => enabled\r\ndisabled services = {\n}\nf => enabled\n"
                                            "\"x\" => disabled g\n\"z\" => maybe\n\"h.i\" => 1\n\"i-h\" => 2\n"),
                                    watched),
              (QSet<QString>{"a", "c", "d", "e", "f", "g"}));
    // Each recorded sample must be fully understood for every watched label.
    for (const char* sample : {"launchd-new.txt", "launchd-old.txt", "good/disabledServices.txt"})
        EXPECT_TRUE(servicesNotUnderstood(SecuritySamples::text(sample), watched).isEmpty()) << sample;
    EXPECT_TRUE(servicesNotUnderstood(none, watched).isEmpty());
}

TEST(SecurityParsersTest, PreferenceValuesReadAsTruthValues)
{
    // Values of several types: numbers count as true when they are nonzero, strings are judged by
    // their word with case ignored, and lists and dates give no answer.
    const QVariantMap prefs{{"bool", false},
                            {"int", qint64(1)},
                            {"zero", qint64(0)},
                            {"real", 0.5},
                            {"yes", "YES"},
                            {"no", "no"},
                            {"padded", " true"},
                            {"list", QVariantList{1}},
                            {"date", QDateTime::currentDateTimeUtc()}};
    // " true" with a leading blank gives false rather than nullopt, so a string that is not
    // recognised reads as false; only a missing key or a type with no truth value gives nullopt.
    const std::vector<std::pair<const char*, std::optional<bool>>> cases{
        {"bool", false}, {"int", true},     {"zero", false},        {"real", true},         {"yes", true},
        {"no", false},   {"padded", false}, {"list", std::nullopt}, {"date", std::nullopt}, {"missing", std::nullopt}};
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(boolValue(prefs, key), expected) << key;
    // An empty map and an absent map both give nullopt for any key.
    EXPECT_EQ(boolValue(QVariantMap(), "bool"), std::nullopt);
    EXPECT_EQ(boolValue(std::nullopt, "bool"), std::nullopt);
}

TEST(SecurityParsersTest, InternetSharingNeedsAnEnabledNatDictionary)
{
    // Only the bad sample has an enabled NAT dictionary.
    EXPECT_EQ(internetSharing(SecuritySamples::inputs("bad").nat), true);
    EXPECT_EQ(internetSharing(SecuritySamples::inputs("good").nat), false);
    // Once a map has been read, every other shape of NAT entry, including an empty dictionary or a
    // plain string, answers false; only an absent map gives nullopt.
    EXPECT_EQ(internetSharing(QVariantMap{{"NAT", QVariantMap{}}}), false);
    EXPECT_EQ(internetSharing(QVariantMap{{"NAT", "Enabled"}}), false);
    EXPECT_EQ(internetSharing(QVariantMap{{"Other", 1}}), false);
    EXPECT_EQ(internetSharing(QVariantMap()), false); // the file was never written
    EXPECT_EQ(internetSharing(std::nullopt), std::nullopt);
}
