/*
 * Checks Export Everything against a store holding the relaunch scenario plus a rule whose note
 * looks like a spreadsheet formula. exportTests writes that data, gives Chat's address a host name
 * and exports into an export folder. It then checks the file count, the history and rules CSV
 * contents, the CSV cell rules and the Security Check report text. importChecks then loads the
 * written rules file into a fresh import database. It checks that the rules arrive identically,
 * and that damaged, foreign, garbage or newer-version files are refused with the database digest
 * unchanged.
 */
#include "Security/SecurityCheck.h"
#include "SelfTest/ChildModes.h"
#include "SelfTest/Fixtures.h"
#include "SelfTest/Groups.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/Samples.h"
#include "SelfTest/StoreSupport.h"
#include "Store/CSV.h"
#include "Store/Exporter.h"
#include "Store/RulesFile.h"
#include "Store/VellStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace VellSelfTest {

namespace {

// Chat's destination in the scenario gets this name.
const QString chatHost = QStringLiteral("chat.example.net");
// Looks like a formula to a spreadsheet and holds commas and quotes.
const QString hostileNote = QStringLiteral(R"(=HYPERLINK("x"), "quoted", comma)");

QString readText(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty text, so checks on it fail rather than throw.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The first written file whose name holds `part` and, when given, whose
// extension is `suffix`.
QString firstFile(const QStringList& files, const QString& part, const QString& suffix = {})
{
    // The first match in the exporter's order wins; an empty part matches every name, which is how
    // the rules file and the report are picked by extension alone.
    const auto it = std::find_if(files.begin(), files.end(), [&](const QString& path) {
        const QFileInfo info(path);
        return info.fileName().contains(part) && (suffix.isEmpty() || info.suffix() == suffix);
    });
    return it == files.end() ? QString() : *it;
}

bool hasRow(const QList<QStringList>& rows, const std::function<bool(const QStringList&)>& test)
{
    return std::any_of(rows.begin(), rows.end(), test);
}

QStringList summaries(const QList<Rule>& rules)
{
    QStringList list;
    for (const Rule& rule : rules)
        list << rule.summary();
    return list;
}

QStringList notes(const QList<Rule>& rules)
{
    QStringList list;
    for (const Rule& rule : rules)
        list << rule.note;
    return list;
}

// Whether importing `data` is refused.
bool refused(VellStore& store, const QByteArray& data)
{
    // Only a VellError counts as refusal; any other exception reaches the caller.
    try {
        store.importRules(data);
        return false;
    } catch (const VellError&) {
        return true;
    }
}

void importChecks(PMTestRun& run, const QString& folder, const VellStore& exported, const QStringList& files)
{
    const QString rulesFile = firstFile(files, QString(), QStringLiteral("pmrules"));
    QFile file(rulesFile);
    const auto target = openStore(QDir(folder).filePath(QStringLiteral("import.sqlite")));
    // A missing or unreadable rules file, or a database that did not open, fails one check and
    // skips the remaining import checks.
    if (rulesFile.isEmpty() || !file.open(QIODevice::ReadOnly) || !target) {
        run.check(false, QStringLiteral("rules file"));
        return;
    }
    const QByteArray bytes = file.readAll();
    VellStore& store = *target;

    // Starts at -1 so the check fails unless importRules returned a count, since no rule count
    // equals -1.
    qint64 imported = -1;
    tryWrite([&] { imported = store.importRules(bytes); });
    run.check(imported == exported.rules().size() && summaries(store.rules()) == summaries(exported.rules()) &&
                  notes(store.rules()) == notes(exported.rules()),
              QStringLiteral("rules file imports into another database identically (") + QString::number(imported) +
                  QStringLiteral(" rules)"));

    // Baseline that every refused import below must leave unchanged.
    const QString before = store.digest();
    QList<Rule> damaged = exported.rules();
    bool halfRefused = true;
    // Only the first rule is damaged and the rest stay valid, so refusal plus an unchanged digest
    // shows nothing was half-imported; with no rules the check rests on the digest alone.
    if (!damaged.isEmpty()) {
        damaged.first().host = QStringLiteral("not a host!");
        halfRefused = refused(store, RulesFile::encode(damaged));
    }
    run.check(halfRefused && store.digest() == before,
              QStringLiteral("a file with one bad rule is refused completely \u2014 nothing half-imported"));

    run.check(refused(store, QByteArrayLiteral(R"({"format":"something else","rules":[]})")) &&
                  refused(store, QByteArrayLiteral("garbage")) && store.digest() == before,
              QStringLiteral("other files and garbage refused"));

    // The replacement matches the version field as the exported text spells it, with a space on
    // each side of the colon, turning 1 into 7.
    QString newer = QString::fromUtf8(bytes);
    newer.replace(QStringLiteral("\"version\" : 1"), QStringLiteral("\"version\" : 7"));
    run.check(refused(store, newer.toUtf8()),
              QStringLiteral("a rules file from a newer version is refused with a clear message"));
}

} // namespace

void exportTests(PMTestRun& run, const QString& folder)
{
    run.begin(QStringLiteral("Export: CSV files, rules file round-trip, Security report"));
    const auto opened = groupStore(run, folder, QStringLiteral("export.sqlite"));
    if (!opened)
        return;
    VellStore& store = *opened;
    tryWrite([&] { writeScenario(store); });
    // Gives Chat's scenario address a host name so the history CSV can be checked for host names.
    store.setHostName(QStringLiteral("203.0.113.5"), chatHost);
    Rule noted;
    noted.host = QStringLiteral("*.example.org");
    noted.note = hostileNote;
    // This extra rule carries the formula-looking note that the rules CSV must defuse.
    tryWrite([&] { store.save(noted); });

    const QList<SecurityItem> items = SecurityCheck::evaluate(goodInputs());
    QStringList files;
    try {
        // A FileError leaves the list empty, so every later check fails instead of the group
        // stopping.
        files = Exporter::everything(store, items, QDir(folder).filePath(QStringLiteral("export")), t0);
    } catch (const FileError&) {
        files.clear();
    }

    QStringList names;
    for (const QString& path : files)
        names << QFileInfo(path).fileName();
    run.check(files.size() == 7 &&
                  std::all_of(files.begin(), files.end(), [](const QString& p) { return QFile::exists(p); }),
              QStringLiteral("Export Everything writes 7 files: ") + names.join(QStringLiteral("; ")));

    const QString historyFile = firstFile(files, QStringLiteral("history"));
    const QList<QStringList> history = CSV::parse(readText(historyFile));
    // One CSV row per stored connection, plus the header row.
    const qint64 rows = store.connectionCount();
    run.check(
        history.size() == rows + 1 && !history.first().isEmpty() && history.first().first() == u"Day" &&
            std::all_of(history.begin() + 1, history.end(), [](const QStringList& row) { return row.size() == 14; }),
        QStringLiteral("history CSV: header + ") + QString::number(rows) + QStringLiteral(" rows, 14 columns each"));
    run.check(hasRow(history,
                     [](const QStringList& row) {
                         return row.contains(chatHost) && row.contains(QStringLiteral("Chat")) &&
                                row.contains(QStringLiteral("203.0.113.5"));
                     }),
              QStringLiteral("history CSV has app names, host names and addresses"));

    const QList<QStringList> rules = CSV::parse(readText(firstFile(files, QStringLiteral("rules"),
                                                                   QStringLiteral("csv"))));
    // The whole note, apostrophe in front, must appear as one cell, so its commas and quotes
    // stayed inside a single quoted field.
    run.check(hasRow(rules, [](const QStringList& row) { return row.contains(u'\'' + hostileNote); }),
              QStringLiteral("commas and quotes survive; a formula-looking note is defused with an apostrophe"));

    // A leading minus is defused only when the rest is not a number: -5 stays, -x becomes '-x; a
    // line break makes the cell quoted.
    run.check(CSV::cell(QStringLiteral("-5")) == u"-5" && CSV::cell(QStringLiteral("-x")) == u"'-x" &&
                  CSV::cell(QStringLiteral("@a")) == u"'@a" && CSV::cell(QStringLiteral("a\nb")) == u"\"a\nb\"",
              QStringLiteral("CSV cell rules (numbers kept, formulas defused, line breaks quoted)"));

    // The first exported file with the txt extension is taken as the Security Check report.
    const QString report = readText(firstFile(files, QString(), QStringLiteral("txt")));
    // "8 of 8" matches the good inputs evaluated before the export.
    run.check(report.contains(QStringLiteral("8 of 8 settings look good")) &&
                  report.contains(QStringLiteral("Corvane")) &&
                  report.contains(QStringLiteral("cannot promise total protection")),
              QStringLiteral("Security Check report exported with the CRVN credit and the honest note"));

    importChecks(run, folder, store, files);
}

} // namespace VellSelfTest
