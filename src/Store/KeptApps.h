#pragma once

#include "Store/StoreRecords.h"

#include <QList>
#include <QtGlobal>

#include <optional>

class VellStore;

// The whole apps table as VellStore::apps() answers it, kept current from
// the store's own app writes: after the first answer, an answer reads only
// the apps that looks wrote since, not every app. Changes that do not come
// from a look (a decision, a status) raise the store's revision; the owner
// then calls forget() and the next answer reads the table whole.
class KeptApps {
public:
    explicit KeptApps(const VellStore& store) : store_(store) {}

    const QList<AppRecord>& answer();
    void forget() { readAt_.reset(); }
    // How many apps the last answer read.
    qsizetype lastRead() const { return lastRead_; }

private:
    const VellStore& store_;
    QList<AppRecord> apps_;
    std::optional<quint64> readAt_;
    qsizetype lastRead_ = 0;
};
