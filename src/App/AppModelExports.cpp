// The user's file and history actions.
#include "App/AppModel.h"

#include "App/ModelSupport.h"
#include "Base/VellPrefs.h"
#include "Base/VellRuntime.h"
#include "Platform/RegularFile.h"
#include "Store/Exporter.h"
#include "Store/FilePanels.h"
#include "Store/RulesFile.h"
#include "Store/VellStore.h"

#include <QFile>

using FilePanels::FileType;
using ModelSupport::now;

namespace {

// The prefix shared by the export actions' failure banners; import uses its own.
const QString exportFailed = QStringLiteral("Export failed: ");

// The whole file, refused unread when it is larger than `limit`.
QByteArray readAtMost(const QString& path, qint64 limit)
{
    // Every error text quotes the path in curly quotes.
    const QString name = u'\u201C' + path + u'\u201D';
    QFile file;
    // openForReading answers a reason when it refuses the path and nothing when the file is open.
    if (const auto refused = RegularFile::openForReading(file, path))
        throw FileError(QStringLiteral("Couldn't read ") + name + QStringLiteral(": ") + *refused + u'.');
    // Read one byte past the limit: a device or a growing file may not know its size.
    const QByteArray bytes = file.read(limit + 1);
    // A read error is reported before the size check, so it is never mistaken for an oversized
    // file.
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Couldn't read ") + name + QStringLiteral(": ") + file.errorString());
    // With the 16 MiB limit, up to 16,777,217 bytes are read; getting all of them means the file
    // is over the limit, and the message reads "over 16 MiB".
    if (bytes.size() > limit)
        throw FileError(name +
                        QStringLiteral(" is too large for a rules file (over %1 MiB).").arg(limit / (1024 * 1024)));
    return bytes;
}

} // namespace

void AppModel::exportEverything()
{
    const auto store = VellStore::shared();
    if (!store)
        return;
    // A cancelled panel answers none and the action ends silently.
    const std::optional<QString> folder = FilePanels::folder(QStringLiteral("Choose a folder for the Portmoor export"));
    if (!folder)
        return;
    QStringList written;
    if (!attempt(
            [&] {
                // When no Security Check has completed, none is passed rather than an empty list.
                written = Exporter::everything(*store,
                                               security_.isEmpty() ? std::nullopt : std::make_optional(security_),
                                               *folder, now());
            },
            exportFailed))
        return;
    setMessage(QStringLiteral("Exported %1 files to ").arg(written.size()) + *folder + u'.');
    // When reveal is empty the files are written but nothing is brought forward.
    if (reveal)
        reveal(written);
}

void AppModel::exportHistory(const QList<ConnRecord>& rows)
{
    // The suggested name is dated with the current time through datedName.
    const std::optional<QString> path = FilePanels::save(
        Exporter::datedName(Exporter::historyName, now(), QStringLiteral(".csv")), {FileType::csv});
    if (!path)
        return;
    if (!attempt([&] { Exporter::write(*path, Exporter::historyCSV(rows).toUtf8()); }, exportFailed))
        return;
    setMessage(QStringLiteral("Saved %1 history rows.").arg(rows.size()));
}

void AppModel::exportRules()
{
    const auto store = VellStore::shared();
    if (!store)
        return;
    const std::optional<QString> path = FilePanels::save(QStringLiteral("Portmoor rules") + FilePanels::rulesExtension,
                                                         {FileType::rules});
    if (!path)
        return;
    // The rules are read once, so the count in the banner is the count written.
    const QList<Rule> rules = store->rules();
    // Written whole or not at all, so an earlier copy is never left cut short.
    if (!attempt([&] { Exporter::write(*path, RulesFile::encode(rules)); }, exportFailed))
        return;
    setMessage(QStringLiteral("Saved %1 rules.").arg(rules.size()));
}

void AppModel::importRules()
{
    const auto store = VellStore::shared();
    if (!store)
        return;
    const std::optional<QString> path = FilePanels::open({FileType::rules, FileType::json},
                                                         QStringLiteral("Choose a CRVN Portmoor rules file"));
    if (!path)
        return;
    // Stays 0 unless the import returns; the banner reports the store's count.
    qint64 added = 0;
    // Any error from reading or importing, including the size refusal, is shown after "Nothing was
    // imported: ".
    if (!attempt([&] { added = store->importRules(readAtMost(*path, maxImportBytes)); },
                 QStringLiteral("Nothing was imported: ")))
        return;
    setMessage(QStringLiteral("Imported %1 rules.").arg(added));
}

void AppModel::exportSecurityReport()
{
    // One timestamp serves both the file name and the report, so they agree.
    const double at = now();
    const std::optional<QString> path = FilePanels::save(
        Exporter::datedName(Exporter::reportName, at, QStringLiteral(".txt")), {FileType::plainText});
    if (!path)
        return;
    if (!attempt([&] { Exporter::write(*path, SecurityCheck::report(security_, at).toUtf8()); }, exportFailed))
        return;
    setMessage(QStringLiteral("Security Check report saved."));
}

void AppModel::clearOldHistoryNow()
{
    const auto store = VellStore::shared();
    if (!store)
        return;
    const int days = VellPrefs::historyDays();
    // Any value below 1, 0 or negative, counts as keeping history forever.
    if (days < 1) {
        setMessage(QStringLiteral("History is set to \u201CKeep forever\u201D, so there is nothing to clear."));
        return;
    }
    VellStore::Pruned removed;
    // Only the count of connection rows removed is reported.
    if (attempt([&] { removed = store->clearOldHistoryNow(days, now()); }))
        setMessage(QStringLiteral("Removed %1 history rows older than %2 days.").arg(removed.connections).arg(days));
}

void AppModel::autoCleanHistory()
{
    const auto store = VellStore::shared();
    if (!store)
        return;
    try {
        // Unlike clearOldHistoryNow, the days go to prune without the below-1 check.
        store->prune(VellPrefs::historyDays(), now());
    } catch (const std::exception&) {
        // The hourly clean-up is silent; the next one tries again.
    }
}

void AppModel::clearHistory(int olderThanDays)
{
    const auto store = VellStore::shared();
    if (!store)
        return;
    // For example, 30 asks about history older than 30 days, and 0 asks about all of it.
    const Confirmation question{
        olderThanDays != 0 ? QStringLiteral("Clear connection history older than %1 days?").arg(olderThanDays)
                           : QStringLiteral("Clear all connection history?"),
        QStringLiteral("Rules, apps and alerts are kept. This can't be undone \u2014 export first if you want a copy."),
        QStringLiteral("Clear"), QStringLiteral("Cancel")};
    // Outside testing, a missing dialog or a refusal ends the action here; tests skip the
    // question.
    if (!VellRuntime::isTesting() && !(confirm && confirm(question)))
        return;
    const auto clear = [&] {
        // The cutoff is now minus the days in seconds: 30 days gives now − 2,592,000.
        if (olderThanDays != 0)
            store->clearHistory(now() - double(olderThanDays) * 86400.0);
        else
            store->clearAllHistory();
    };
    // The banner is set only when the clear did not throw; otherwise attempt shows the error.
    if (attempt(clear))
        setMessage(QStringLiteral("History cleared."));
}
