/*
 * Filters the live connection list and formats its row texts. apply splits the search into terms
 * once, then runs each row through passes: the loopback switch and the scope come first, and term
 * matching inside the row's haystack comes last. selected then looks up the model's id among the
 * rows that passed.
 */
#include "Screens/LiveFilter.h"

#include "Shared/NetAddress.h"

namespace LiveFilter {

const QList<std::pair<QString, QString>>& scopes()
{
    static const QList<std::pair<QString, QString>> options{
        {QStringLiteral("all"), QObject::tr("All")},
        {QStringLiteral("internet"), QObject::tr("Internet")},
        {QStringLiteral("local"), QObject::tr("Local network")},
    };
    return options;
}

QStringList terms(const QString& search)
{
    return search.toLower().split(u' ', Qt::SkipEmptyParts);
}

QString haystack(const LiveConnection& row)
{
    // A missing port becomes "0", so a search for 0 also matches every row without a port.
    const QString port = QString::number(row.flow.remote.port.value_or(0));
    return (row.app.name + u' ' + row.host + u' ' + row.flow.remote.address + u' ' + port + u' ' +
            NetProtos::text(row.flow.proto))
        .toLower();
}

bool passes(const LiveConnection& row, const Filter& filter, const QStringList& terms)
{
    const bool loopback = row.kind == AddressKind::loopback;
    if (loopback && !filter.showLoopback)
        return false;
    if (filter.scope == u"internet" && row.kind != AddressKind::publicNet)
        return false;
    // Together these mean a loopback row passes only with scope "all" and the switch on; any scope
    // value other than the two named here acts as "all".
    if (filter.scope == u"local" && (row.kind == AddressKind::publicNet || loopback))
        return false;
    // With no terms the haystack is never built.
    if (terms.isEmpty())
        return true;
    const QString hay = haystack(row);
    // Every term must appear somewhere: "mail 993" keeps a Mail row to port 993 but drops one to
    // port 443.
    for (const QString& term : terms) {
        if (!hay.contains(term))
            return false;
    }
    return true;
}

QList<LiveConnection> apply(const QList<LiveConnection>& live, const Filter& filter)
{
    // Split once per call, not once per row.
    const QStringList words = terms(filter.search);
    QList<LiveConnection> out;
    for (const LiveConnection& row : live) {
        if (passes(row, filter, words))
            out.append(row);
    }
    return out;
}

std::optional<LiveConnection> selected(const QList<LiveConnection>& filtered, const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    for (const LiveConnection& row : filtered) {
        if (row.id == *id)
            return row;
    }
    return std::nullopt;
}

QString emptyText(std::optional<double> lastUpdate)
{
    // Before the monitor's first look there is no lastUpdate, so an empty table means the list is
    // still being read, not that the filter hides everything.
    return lastUpdate ? QObject::tr("No connections match.") : QObject::tr("Reading the connection list…");
}

QString destination(const LiveConnection& row)
{
    QString text = row.remoteLabel();
    if (row.flow.remote.port)
        text += u':' + QString::number(*row.flow.remote.port);
    return text;
}

QString destinationDetail(const LiveConnection& row)
{
    const QString kind = AddressKinds::label(row.kind);
    if (row.host.isEmpty())
        return kind;
    return row.flow.remote.address + QStringLiteral(" · ") + kind;
}

} // namespace LiveFilter
