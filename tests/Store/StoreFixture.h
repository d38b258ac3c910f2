#pragma once

#include "Shared/VellError.h"
#include "Store/VellStore.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const TrafficPoint& p, std::ostream* os)
{
    *os << "{" << qint64(p.time) << ", " << p.bytesIn << ", " << p.bytesOut << "}";
}
inline void PrintTo(const BusyApp& a, std::ostream* os)
{
    *os << "{" << a.name.toStdString() << ", " << a.key.toStdString() << ", " << a.bytesIn << ", " << a.bytesOut << "}";
}

// A store on a fresh database file in a private temporary folder.
class StoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<VellStore> store = std::make_unique<VellStore>(dir.filePath("Portmoor.sqlite"));

    static constexpr double noon = TestSupport::noon;
    static constexpr double midnight = TestSupport::midnight;

    SQLiteDB& db() { return store->db(); }
    qint64 count(const QString& sql) { return db().scalarInt(sql); }

    static Endpoint remote(const QString& address, std::optional<qint64> port = std::nullopt)
    {
        return {address, port};
    }
    // One history look of `app` to the address and port, with no host or
    // interface name.
    void look(const QString& app, const QString& address, std::optional<qint64> port, double at, qint64 in = 0,
              qint64 out = 0, NetProto proto = NetProto::tcp)
    {
        store->recordConnection(app, proto, remote(address, port), std::nullopt, {}, {}, at, in, out);
    }

    static VellAlert alert(double time, AlertKind kind, const QString& appKey = {},
                           AlertStatus status = AlertStatus::open)
    {
        VellAlert a;
        a.time = time;
        a.kind = kind;
        a.appKey = appKey;
        a.status = status;
        return a;
    }

    // The VellError a call throws; a failure when it throws nothing.
    template <class F>
    static VellError thrown(F&& call)
    {
        try {
            call();
        } catch (const VellError& e) {
            return e;
        }
        ADD_FAILURE() << "nothing was thrown";
        return VellError::invalid({});
    }
};
