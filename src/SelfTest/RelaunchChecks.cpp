/*
 * Checks that what one process stores is read back unchanged by a second, separate process using
 * the same database file. The writer child runs first and the reader child second, and each
 * reports its findings as output lines that start with a prefix such as "DIGEST|" or "COUNT|".
 * `lines` and `firstLine` pick those lines out, and each check compares a whole line with an
 * expected text, so a missing line fails the check rather than being skipped.
 */
#include "SelfTest/ChildModes.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"

#include <QDir>

#include <optional>

namespace VellSelfTest {

namespace {

// The lines of a child's output that begin with `prefix`, in their order.
QStringList lines(const QString& output, const QString& prefix)
{
    // Lines are split at line feeds only, and a line must start with the prefix to count.
    QStringList found;
    for (const QString& line : output.split(u'\n'))
        if (line.startsWith(prefix))
            found << line;
    return found;
}

// The first line with the prefix, or nullopt when the output has none.
std::optional<QString> firstLine(const QString& output, const QString& prefix)
{
    const QStringList found = lines(output, prefix);
    return found.isEmpty() ? std::nullopt : std::optional<QString>(found.first());
}

} // namespace

void relaunchTests(PMTestRun& run, const QString& folder)
{
    run.begin(QStringLiteral("History, rules and decisions survive a real relaunch (two separate processes)"));
    // Both children get the same file in the group's folder; the reader has to find what the
    // writer left there.
    const QString database = QDir(folder).filePath(QStringLiteral("relaunch.sqlite"));
    const ChildResult writer = runChild({childWriteOption, database});
    const ChildResult reader = runChild({childReadOption, database});
    const QString& read = reader.output;

    run.check(writer.status == 0 && reader.status == 0, QStringLiteral("writer and reader processes finished (") +
                                                            QString::number(writer.status) + QStringLiteral(", ") +
                                                            QString::number(reader.status) + u')');

    // The whole digest line of the writer must equal the reader's; the label shows only its first
    // 12 characters after the prefix, or "none".
    const QString digest = QStringLiteral("DIGEST|");
    const auto written = firstLine(writer.output, digest);
    const auto readBack = firstLine(read, digest);
    run.check(written && readBack && *written == *readBack,
              QStringLiteral("everything read back identical (fingerprint ") +
                  (readBack ? readBack->mid(digest.size(), 12) : QStringLiteral("none")) + QStringLiteral("\u2026)"));

    // firstLine gives an optional; comparing an empty optional with a text is false, so a missing
    // COUNT line fails the check just as a wrong number does.
    run.check(firstLine(read, "COUNT|connections|") == u"COUNT|connections|3" &&
                  firstLine(read, "COUNT|rules|") == u"COUNT|rules|3" &&
                  firstLine(read, "COUNT|apps|") == u"COUNT|apps|3",
              QStringLiteral("3 apps, 3 history rows, 3 rules (2 made + 1 from Allow) after the relaunch: ") +
                  lines(read, "COUNT|").join(u' '));

    // Chat's line must carry "allowed" as the field right after its key; for Mail, "|learned|"
    // anywhere in the line is enough.
    const auto chat = firstLine(read, "APP|com.test.chat|");
    const auto mail = firstLine(read, "APP|com.test.mail|");
    run.check(chat && chat->startsWith(QStringLiteral("APP|com.test.chat|allowed|")) && mail &&
                  mail->contains(QStringLiteral("|learned|")),
              QStringLiteral("app decisions kept (Chat allowed, Mail already here)"));

    const auto traffic = firstLine(read, "TRAFFIC|");
    const QStringList rules = lines(read, "RULE|");
    // Any RULE line holding the Game block text is enough; the order of the rule lines does not
    // matter.
    const bool gameRule = std::any_of(rules.begin(), rules.end(), [](const QString& line) {
        return line.contains(QStringLiteral("Block: Game \u2192 2001:db8:9::/48"));
    });
    // An empty optional never equals the expected text, and value_or leaves the label's total
    // empty when the line is missing.
    run.check(gameRule && traffic == u"TRAFFIC|11820",
              QStringLiteral("rules and traffic totals kept: ") + traffic.value_or(QString()));
}

} // namespace VellSelfTest
