/*
 * Renders the main window in its theme root to 1400-pixel-wide PNGs in the build directory's
 * pictures/window folder, for people to inspect. It draws three alerts with a toast, the same
 * zoomed by 1.3, a six-line message, and a state with no store. Every picture builds a fresh
 * MainWindow over the fixture's model and monitor, so whatever the test changes in the model
 * before a picture shows up in it.
 */
#include "WindowFixture.h"

#include "Kit/ThemeRoot.h"
#include "Kit/Zoom.h"
#include "Look/VellRender.h"
#include "Screens/AlertToast.h"
#include "Screens/MessageBanner.h"
#include "Screens/ScreenHeader.h"

#include <QFile>

namespace {

QString pictureFolder()
{
    return QStringLiteral(PM_BINARY_DIR "/pictures/window");
}

// The window's content in its theme root, as the picture mode draws it.
QImage windowPicture(AppModel& model, NetMonitor& monitor, VellStore* store)
{
    // The root is given a factory rather than a window, so each call builds a new MainWindow from
    // the current model state.
    CRVNThemeRoot root([&] { return new MainWindow(model, monitor, store); });
    return VellRender::picture(&root, 1400);
}

void save(const QImage& image, const QString& name)
{
    // savePNG returns an optional error text; a failure is reported with that text, and the test
    // goes on.
    const auto error = VellRender::savePNG(image, pictureFolder() + u'/' + name);
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
}

} // namespace

// For people to look at: the frame with three open alerts and a new-app
// toast; with a six-line message; and without a store.
TEST_F(WindowTest, Pictures)
{
    look(noon - 3, {{"Safari", "17.253.144.10", 1000, 500}, {"Mail", "17.42.251.41", 1000, 200}});
    look(noon, {{"Safari", "17.253.144.10", 91000, 12500}, {"Mail", "17.42.251.41", 4000, 900}},
         {"lsof printed a record it could not read"});
    monitor.start();
    monitor.stop();
    addAlert(AlertKind::rule, "Mail", "Mail reached a destination a rule watches", "imap.example.com");
    addAlert(AlertKind::suspicious, "Helper", "Helper (marked suspicious) connected", "203.0.113.9");
    const VellAlert toast = addAlert(AlertKind::newApp, "Signal & Noise",
                                     "Signal & Noise is using the network for the first time", "chat.signal.example");
    model.setToast(toast);
    const QImage alerts = windowPicture(model, monitor, store.get());
    EXPECT_EQ(alerts.width(), 1400);
    save(alerts, "frame-alerts-toast.png");

    {
        // Zoomed, everything scales together.
        CVZoom::Scope zoom(1.3);
        save(windowPicture(model, monitor, store.get()), "frame-alerts-toast-130.png");
    }

    // Clears the toast so that the banner pictures show only the message.
    model.setToast(std::nullopt);
    QStringList lines;
    for (int i = 1; i <= 6; ++i)
        lines << QString("Line %1 of a long message that must not take more than three lines of the banner.").arg(i);
    model.setMessage(lines.join(u'\n'));
    save(windowPicture(model, monitor, store.get()), "frame-banner.png");

    model.setMessage(
        QStringLiteral("Your Portmoor database could not be opened (file is not a database). It was left "
                       "untouched at /home/user/Portmoor.sqlite. A new database could not be opened either, so nothing "
                       "is being recorded."));
    // Clears the shared store and passes null, so the window is drawn without a store while
    // showing the message set above.
    VellStore::setShared(nullptr);
    save(windowPicture(model, monitor, nullptr), "frame-no-store.png");
}
