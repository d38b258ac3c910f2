/*
 * Pure helpers that decide which stored apps the Apps screen lists and how a row reads, computed
 * only from their arguments. The segment values built by segments are the same status strings that
 * passes compares an app's status against. apply runs passes over the store's list and stops at
 * the cap.
 */
#include "Screens/AppsFilter.h"

#include "Store/Fmt.h"

namespace AppsFilter {

QList<std::pair<QString, QString>> segments(qint64 appCount)
{
    return {
        {QStringLiteral("all"), QObject::tr("All %1").arg(appCount)},
        {AppStatuses::text(AppStatus::new_), QObject::tr("New")},
        {AppStatuses::text(AppStatus::suspicious), QObject::tr("Suspicious")},
        {AppStatuses::text(AppStatus::allowed), QObject::tr("Allowed")},
        {AppStatuses::text(AppStatus::learned), QObject::tr("Already here")},
    };
}

bool passes(const AppRecord& app, const QString& filter, const QString& search)
{
    // A segment value equals AppStatuses::text of exactly one status, so the segment takes only
    // apps with that status. "all" skips the test.
    if (filter != u"all" && filter != AppStatuses::text(app.status))
        return false;
    if (search.isEmpty())
        return true;
    // The space between name and key is searched too: for name "Mail" and key "/usr/bin/mail", the
    // search "l /u" matches.
    return (app.name + u' ' + app.key).toLower().contains(search.toLower());
}

QList<AppRecord> apply(const QList<AppRecord>& apps, const QString& filter, const QString& search)
{
    QList<AppRecord> out;
    for (const AppRecord& app : apps) {
        // The cap is checked before the next app is tested, so the loop ends as soon as 500 have
        // passed, and apps after them are never examined.
        if (out.size() == drawnCap)
            break;
        if (passes(app, filter, search))
            out.append(app);
    }
    return out;
}

QString emptyText(qint64 storedApps)
{
    return storedApps > 0 ? QObject::tr("No apps match.")
                          : QObject::tr("No apps recorded yet. Apps appear here as soon as they use the network.");
}

QString kindLine(const AppRecord& app)
{
    const QString kind = app.identity().kindText();
    return app.bundleID ? kind + QStringLiteral(" · ") + *app.bundleID : kind;
}

QString pillText(AppStatus status)
{
    return AppStatuses::title(status).toUpper();
}

QString totals(const AppRecord& app)
{
    return Fmt::bytes(app.bytesIn) + QStringLiteral(" / ") + Fmt::bytes(app.bytesOut);
}

Buttons buttons(AppStatus status)
{
    // An app that is already allowed loses Allow, and one already suspicious loses Suspicious;
    // Rule always shows. A new app gets {true, true, true}.
    return {status != AppStatus::allowed, status != AppStatus::suspicious, true};
}

Rule ruleFor(const AppRecord& app)
{
    // Every field is set explicitly, so the proposal does not depend on Rule's own defaults.
    Rule rule;
    rule.id = 0;
    rule.enabled = true;
    rule.appKey = app.key;
    rule.appName = app.name;
    rule.host = QStringLiteral("*");
    rule.port = std::nullopt;
    rule.proto = QStringLiteral("any");
    rule.action = RuleAction::alert;
    rule.note = QString();
    return rule;
}

QString footnote()
{
    return QObject::tr(
        "“Already here” = the app was using the network when Portmoor first started. “New” = it connected for "
        "the first time later (you got an alert). Suspicious apps raise an alert for every new destination.");
}

} // namespace AppsFilter
