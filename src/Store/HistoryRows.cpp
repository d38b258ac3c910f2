/*
 * Decides in each answer, run inside reads.keeping with kept_, whether to read the rows whole or
 * to patch the kept ones. It bases this on the entries the follower gives up to the snapshot's
 * historySeq. A restart, a changed key or nothing kept forces a whole read. Row entries give the
 * earliest write time, and named entries fill empty hosts. Patching reads again only the rows last
 * seen since that time and merges them with the kept rows.
 */
#include "Store/HistoryRows.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>

QList<ConnRecord> HistoryRows::answer(const StoreReads& reads, const Key& key)
{
    return reads.keeping(kept_, [&] {
        const QList<HistoryJournal::Entry> written = follower_->take(reads.historySeq());
        bool whole = !kept_ || key != key_;
        double since = std::numeric_limits<double>::infinity();
        QHash<QString, QString> named;
        // The loop stops once a whole read is decided; the remaining entries are already taken out
        // and are not needed then.
        for (qsizetype i = 0; !whole && i < written.size(); ++i) {
            const HistoryJournal::Entry& e = written[i];
            switch (e.kind) {
            case HistoryJournal::Entry::Kind::row: since = std::min(since, e.at); break;
            case HistoryJournal::Entry::Kind::named:
                named.insert(e.key, e.name);
                // Without a search, a name only fills hosts; with one, the new host may make other
                // rows match.
                whole = !key.search.trimmed().isEmpty();
                break;
            case HistoryJournal::Entry::Kind::minute: break;
            case HistoryJournal::Entry::Kind::restart: whole = true; break;
            }
        }
        lastWhole_ = whole;
        if (whole) {
            key_ = key;
            rows_ = reads.connections(key.search, key.from, std::nullopt, std::nullopt, key.limit);
            kept_ = true;
            return rows_;
        }
        for (ConnRecord& row : rows_) {
            if (row.host.isEmpty()) {
                if (const auto name = named.constFind(row.remoteIP); name != named.constEnd())
                    row.host = *name;
            }
        }
        // No row writes since the last answer, only names, so nothing is read.
        if (since == std::numeric_limits<double>::infinity())
            return rows_;
        // With a start, the read begins at the later of the start and the earliest write, so rows
        // before the period stay out.
        const QList<ConnRecord> touched = reads.connections(key.search, key.from ? std::max(*key.from, since) : since,
                                                            std::nullopt, std::nullopt, key.limit);
        QSet<qint64> ids;
        for (const ConnRecord& row : touched)
            ids.insert(row.id);
        // A row read again replaces its kept copy by id; kept rows not read again keep their ranks
        // through the sort.
        QList<ConnRecord> merged = touched;
        for (const ConnRecord& row : std::as_const(rows_)) {
            if (!ids.contains(row.id))
                merged.append(row);
        }
        // The query's order: last seen newest first, then the newest row.
        std::stable_sort(merged.begin(), merged.end(), [](const ConnRecord& a, const ConnRecord& b) {
            return a.lastSeen != b.lastSeen ? a.lastSeen > b.lastSeen : a.id > b.id;
        });
        if (merged.size() > key.limit)
            merged.resize(qsizetype(std::max<qint64>(key.limit, 0)));
        rows_ = std::move(merged);
        return rows_;
    });
}
