/*
 * Fills the fixture's store with fixed data for screen tests and pictures, and renders a widget to
 * a saved PNG. The data are ten alerts of mixed kinds and statuses, a week of apps, connections
 * and hourly traffic, or a run of connections for one app. All times are offsets from the
 * fixture's noon and midnight, so the content does not depend on the clock. The bulk inserts each
 * run inside one database transaction.
 */
#include "ScreenFixture.h"

#include "Kit/ThemeRoot.h"

// Ten alerts, added oldest first from noon - 7200 to noon - 500. The first five are handled
// (dismissed, allowed or suspicious) and the last five are open, including an info alert with
// empty body and endpoint.
void ScreenTest::alertFixture()
{
    // Spaces around the arrow, as shown in rule alert titles.
    const QString arrow = QString::fromUtf8(" \u2192 ");
    addAlert(AlertKind::info, AlertStatus::dismissed, "CRVN Portmoor", "Learned 14 apps already online",
             "These apps were online when monitoring started on this database, so they were recorded without alerts.",
             "", noon - 7200);
    addAlert(AlertKind::blockPending, AlertStatus::dismissed, "Updater",
             "Block rule matched (not enforced yet): Updater",
             QString::fromUtf8("Updater connected to updates.example.net:443. Your rule \u201cBlock: Updater \u2192 "
                               "Anywhere\u201d says Block, but blocking needs the Portmoor system extension \u2014 "
                               "coming in an update. The connection was NOT stopped."),
             "updates.example.net:443", noon - 6000);
    addAlert(AlertKind::newApp, AlertStatus::allowed, "Music Player", "New app connecting: Music Player",
             "Music Player connected to the network for the first time since CRVN Portmoor started watching.",
             "stream.example.com:443", noon - 5000);
    addAlert(AlertKind::newApp, AlertStatus::suspicious, "Toolbar Helper", "New app connecting: Toolbar Helper",
             "Toolbar Helper connected to the network for the first time since CRVN Portmoor started watching.",
             "203.0.113.50:8080", noon - 4000);
    addAlert(AlertKind::rule, AlertStatus::dismissed, "Mail", "Mail" + arrow + "imap.example.org:993",
             QString::fromUtf8("Your rule \u201cAlert me: Mail \u2192 imap.example.org\u201d asked to be told about "
                               "this connection."),
             "imap.example.org:993", noon - 3000);
    addAlert(AlertKind::info, AlertStatus::open, "CRVN Portmoor", "Monitoring note", "", "", noon - 2500);
    addAlert(AlertKind::blockPending, AlertStatus::open, "Updater", "Block rule matched (not enforced yet): Updater",
             QString::fromUtf8("Updater connected to 198.51.100.20:443. Your rule \u201cBlock: Updater \u2192 "
                               "Anywhere\u201d says Block, but blocking needs the Portmoor system extension \u2014 "
                               "coming in an update. The connection was NOT stopped."),
             "198.51.100.20:443", noon - 2000);
    addAlert(AlertKind::rule, AlertStatus::open, "Mail", "Mail" + arrow + "smtp.example.org:587",
             QString::fromUtf8("Your rule \u201cAlert me: Mail \u2192 *.example.org\u201d asked to be told about this "
                               "connection."),
             "smtp.example.org:587", noon - 1500);
    addAlert(AlertKind::suspicious, AlertStatus::open, "Toolbar Helper", "Suspicious app connected: Toolbar Helper",
             "Toolbar Helper, which you marked as suspicious, connected to 203.0.113.51:8080.", "203.0.113.51:8080",
             noon - 1000);
    addAlert(AlertKind::newApp, AlertStatus::open, "Example Browser", "New app connecting: Example Browser",
             "Example Browser connected to the network for the first time since CRVN Portmoor started watching. It "
             "reached cdn.example.com:443 using TCP.\nProgram: /usr/lib/example-browser/browser\nIf you expect this, "
             "choose Allow. If you don't recognise it, choose Mark Suspicious and check it in the Apps screen.",
             "cdn.example.com:443", noon - 500);
}

void ScreenTest::historyFixture()
{
    struct App {
        const char* key;
        const char* name;
    };
    const App apps[] = {{"org.example.browser", "Example Browser"},
                        {"org.example.mail", "Mail"},
                        {"/usr/bin/fetcher", "fetcher"},
                        {"org.example.music", "Music Player"},
                        {"org.example.updater", "Updater"}};
    store->db().transaction([&] {
        // All five apps are stored as allowed, seven days before noon.
        for (const App& a : apps)
            store->insertApp({a.key, a.name, "", std::nullopt, false}, AppStatus::allowed, noon - 7 * 86400);
        // Runs from day 6 to day 0, where base is midnight minus that many days, so day 0 is the
        // fixture's midnight itself.
        for (int day = 6; day >= 0; --day) {
            const double base = midnight - day * 86400.0;
            // The browser's first byte count grows by 3,000,000 for each day further back:
            // 58,000,000 on day 6 and 40,000,000 on day 0.
            store->recordConnection("org.example.browser", NetProto::tcp, {"93.184.216.34", 443}, 50000,
                                    "www.example.com", "en0", base + 9 * 3600, 40000000 + day * 3000000, 2500000);
            store->recordConnection("org.example.mail", NetProto::tcp, {"198.51.100.25", 993}, 50001,
                                    "imap.example.org", "en0", base + 8 * 3600, 3200000, 900000);
            // UDP to an IPv6 address with no local port and an empty host name.
            store->recordConnection("/usr/bin/fetcher", NetProto::udp, {"2001:db8::53", 53}, std::nullopt, "", "en0",
                                    base + 10 * 3600, 12000, 8000);
            // The music app appears only on days 6, 4, 2 and 0, over QUIC.
            if (day % 2 == 0)
                store->recordConnection("org.example.music", NetProto::quic, {"203.0.113.80", 443}, 50002,
                                        "stream.example.net", "en0", base + 11 * 3600, 90000000, 1200000);
            // The updater appears only on day 1, on port 8443, with no host name.
            if (day == 1)
                store->recordConnection("org.example.updater", NetProto::tcp, {"198.51.100.99", 8443}, 50003, "", "en0",
                                        base + 7 * 3600, 250000000, 300000);
            // Traffic on some hours of the day only: busy mornings and
            // evenings, nothing at night and on the fourth day.
            if (day == 3)
                continue;
            for (int hour : {7, 8, 9, 10, 11, 18, 19, 20, 21}) {
                // The hours are ascending, so the first hour starting after noon ends that day's
                // loop along with every later hour.
                if (base + hour * 3600 > noon)
                    break;
                // In stays between 4,000,000 and 12,999,999. Example: hour 7 on day 0 gives 7 *
                // 7919 = 55,433, so in = 4,055,433, and out = in / 4 = 1,013,858.
                const qint64 in = 4000000 + (hour * 7919 + day * 104729) % 9000000;
                // Three samples per hour, at minutes 0, 20 and 40, each with the same amounts.
                for (int minute = 0; minute < 60; minute += 20)
                    store->addTraffic(base + hour * 3600 + minute * 60, in, in / 4);
            }
        }
    });
}

void ScreenTest::manyRows(int count, const QString& appName)
{
    store->db().transaction([&] {
        for (int i = 0; i < count; ++i)
            store->recordConnection(QStringLiteral("com.example.") + appName.toLower(), NetProto::tcp,
                                    {QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1), 443}, std::nullopt, {},
                                    {}, noon - count + i, 100, 10);
    });
}

QImage ScreenTest::savePicture(QWidget* widget, int width, const QString& name)
{
    // The screen on the window's background, as the main window shows it.
    QWidget* held = widget;
    // The root takes the caller's widget through its factory, so it is painted on the window's
    // background.
    CRVNThemeRoot root([held] { return held; });
    RefreshScheduler::flushAll();
    // Once the image is taken, the widget is given back with no parent, so the root's destruction
    // at return does not delete it along with the root.
    const QImage image = VellRender::picture(&root, width);
    // The widget stays the caller's.
    widget->setParent(nullptr);
    const auto error = VellRender::savePNG(image, QStringLiteral(PM_BINARY_DIR "/pictures/screens/") + name);
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
    return image;
}
