#include "ScreenFixture.h"

#include "Kit/ThemeRoot.h"

void ScreenTest::alertFixture()
{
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

QImage ScreenTest::savePicture(QWidget* widget, int width, const QString& name)
{
    // The screen on the window's background, as the main window shows it.
    QWidget* held = widget;
    CRVNThemeRoot root([held] { return held; });
    RefreshScheduler::flushAll();
    const QImage image = VellRender::picture(&root, width);
    // The widget stays the caller's.
    widget->setParent(nullptr);
    const auto error = VellRender::savePNG(image, QStringLiteral(PM_BINARY_DIR "/pictures/screens/") + name);
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
    return image;
}
