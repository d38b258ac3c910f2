/*
 * Drives the picture mode: handle() reads the folder option, sets up the application and kit, and
 * saves the preferences that makeAll() may change. makeAll() recreates the sample database, makes
 * it the shared store, fills it with fillSample() and marks the monitor as running, then hands
 * every entry of pictures() to a Pictures object. For each entry, Pictures sets the theme, screen,
 * live selection and toast on the shared model, builds the widget, renders it at the entry's width
 * and writes name.png into the folder, counting failures. The preferences are restored when
 * handle() returns or throws.
 */
#include "SelfTest/VellSnapshot.h"

#include "App/AppModel.h"
#include "App/MenuBarSummary.h"
#include "Base/VellPrefs.h"
#include "Kit/Help.h"
#include "Kit/Theme.h"
#include "Kit/ThemeRoot.h"
#include "Kit/Zoom.h"
#include "Look/VellRender.h"
#include "Look/VellThemes.h"
#include "Monitor/NetMonitor.h"
#include "Platform/Settings.h"
#include "Screens/MainWindow.h"
#include "Screens/ScreenViews.h"
#include "SelfTest/CommandLine.h"
#include "SelfTest/Output.h"
#include "SelfTest/SelfTestEnvironment.h"
#include "SelfTest/SnapshotDrawings.h"
#include "SelfTest/SnapshotSample.h"
#include "SelfTest/StoreSupport.h"
#include "SelfTest/VellSelfTest.h"
#include "Shared/WallClock.h"
#include "Store/VellStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

namespace VellSnapshot {

namespace {

using Content = SnapshotPicture::Content;

// Holds the output folder, the filled sample store and the count of pictures that could not be
// written; it reads rules and alerts from the store and live rows from the shared monitor.
class Pictures {
public:
    Pictures(QString folder, VellStore& store) : folder_(std::move(folder)), store_(store) {}

    void make(const SnapshotPicture& picture);
    int failures() const { return failures_; }

private:
    void shot(const SnapshotPicture& picture, const std::function<QWidget*()>& content);
    Rule blockRule() const;
    static Rule newRule();

    QString folder_;
    VellStore& store_;
    int failures_ = 0;
};

void Pictures::make(const SnapshotPicture& picture)
{
    AppModel& model = AppModel::shared();
    // An empty theme means the titanium theme, so a picture without a theme never keeps the theme
    // of the previous one.
    Settings::shared().setValue(CRVNThemes::key, picture.theme.isEmpty() ? VellThemes::titaniumID : picture.theme);
    model.setScreen(picture.screen);
    std::optional<QString> selected;
    // Only plain live-window pictures select a row: the first live connection of the photo-sync
    // app; every other picture clears the selection an earlier one set.
    if (picture.content == Content::window && picture.screen == Screen::live) {
        for (const LiveConnection& row : NetMonitor::shared().live()) {
            if (row.app.name == photoSyncName) {
                selected = row.id;
                break;
            }
        }
    }
    model.setSelectedLive(selected);
    // A toast is cleared before every picture and again right after the toast picture, so it
    // appears in that picture only.
    model.setToast(std::nullopt);

    switch (picture.content) {
    case Content::window: shot(picture, [] { return new MainWindow; }); break;
    case Content::toast:
        // Takes the first open new-app alert among the 50 returned; if none is open, the window is
        // drawn with no toast.
        for (const VellAlert& alert : store_.alerts(50, false)) {
            if (alert.kind == AlertKind::newApp && alert.status == AlertStatus::open) {
                model.setToast(alert);
                break;
            }
        }
        shot(picture, [] { return new MainWindow; });
        model.setToast(std::nullopt);
        break;
    // blockRule() runs here, when the lambda is made, and its rule is copied into the lambda.
    case Content::blockRule: shot(picture, [rule = blockRule()] { return ScreenViews::ruleEditor(rule); }); break;
    case Content::newRule: shot(picture, [rule = newRule()] { return ScreenViews::ruleEditor(rule); }); break;
    case Content::help: {
        const QList<CRVNHelpTopic> topics = CRVNHelp::allTopics();
        const auto topic = std::find_if(topics.begin(), topics.end(),
                                        [&](const CRVNHelpTopic& t) { return t.id == picture.topic; });
        if (topic == topics.end()) {
            // Not a picture that failed: standard output keeps its one line
            // per picture made, and a reader of the terminal learns why one
            // is missing.
            std::fprintf(stderr, "left out %s: no help page \"%s\"\n", qPrintable(picture.name),
                         qPrintable(picture.topic));
            break;
        }
        shot(picture, [topic = *topic] { return helpPanel(topic); });
        break;
    }
    case Content::menuBar: {
        // The summary reflects the monitor and store at this picture and is copied into the
        // drawing's lambda.
        const MenuBarSummary summary = MenuBarSummary::make(NetMonitor::shared(), &store_, WallClock::now());
        shot(picture, [summary] { return menuBarDrawing(summary); });
        break;
    }
    }
}

void Pictures::shot(const SnapshotPicture& picture, const std::function<QWidget*()>& content)
{
    CRVNThemeRoot root(content);
    // The printed size comes from the image, so the reported height is whatever the render
    // produced for the entry's width.
    const QImage image = VellRender::picture(&root, picture.width);
    const QString file = QDir(folder_).filePath(picture.name + QStringLiteral(".png"));
    // Either outcome is printed as "could not render" and counted, so makeAll() ends with 1.
    if (image.isNull() || VellRender::savePNG(image, file)) {
        VellSelfTest::printLine(QStringLiteral("could not render ") + picture.name);
        ++failures_;
        return;
    }
    VellSelfTest::printLine(
        QStringLiteral("wrote %1.png %2x%3").arg(picture.name).arg(image.width()).arg(image.height()));
}

// The first Block rule the store lists; otherwise, e.g. when the rule saves failed, a new Block
// rule for the photo-sync address.
Rule Pictures::blockRule() const
{
    for (const Rule& rule : store_.rules())
        if (rule.action == RuleAction::block)
            return rule;
    Rule rule;
    rule.host = photoSyncAddress;
    rule.action = RuleAction::block;
    return rule;
}

Rule Pictures::newRule()
{
    Rule rule;
    rule.host = QStringLiteral("*.example.com");
    rule.port = 443;
    rule.proto = QStringLiteral("tcp");
    rule.action = RuleAction::alert;
    return rule;
}

int makeAll(const QString& folder)
{
    // The database and its -wal and -shm side files are removed first, so every run starts from an
    // empty sample.
    const QString database = QDir(folder).filePath(sampleFile);
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(database + QLatin1String(suffix));
    const std::shared_ptr<VellStore> store = VellSelfTest::openStore(database);
    if (!store) {
        VellSelfTest::printLine(QStringLiteral("could not open sample database"));
        return 1;
    }
    // Made the shared store before filling, since the header of fillSample() expects `store` to be
    // the shared one.
    VellStore::setShared(store);
    // The screens that name the database file show the sample the pictures
    // are drawn from, not the user's own database and home folder.
    qputenv("PM_DB_PATH", QFileInfo(database).absoluteFilePath().toLocal8Bit());
    fillSample(*store);
    NetMonitor::shared().showAsRunningForPictures();

    Pictures pictures(folder, *store);
    for (const SnapshotPicture& picture : VellSnapshot::pictures())
        pictures.make(picture);
    // Leaves the model on the dashboard once all pictures are made.
    AppModel::shared().setScreen(Screen::dashboard);
    return pictures.failures() == 0 ? 0 : 1;
}

SnapshotPicture window(const char* name, Screen screen, const QString& theme = {})
{
    // Window pictures are 1400 wide with no topic; an empty theme means the default.
    return {QString::fromLatin1(name), Content::window, 1400, screen, theme, {}};
}

SnapshotPicture other(const char* name, Content content, int width, const char* topic = "")
{
    // Other pictures keep the dashboard screen and no theme; only help entries pass a topic.
    return {QString::fromLatin1(name), content, width, Screen::dashboard, {}, QString::fromLatin1(topic)};
}

} // namespace

const QList<SnapshotPicture>& pictures()
{
    static const QList<SnapshotPicture> list{
        window("01-vell", Screen::dashboard),
        window("02-live-connections", Screen::live),
        window("03-apps", Screen::apps),
        window("04-rules", Screen::rules),
        window("05-alerts", Screen::alerts),
        window("06-history", Screen::history),
        window("07-security-check", Screen::security),
        window("08-macos-firewall", Screen::firewall),
        window("09-settings", Screen::settings),
        window("10-vell-cobalt-gunmetal", Screen::dashboard, QStringLiteral("cobalt-gunmetal")),
        window("11-vell-candy-red-titanium", Screen::dashboard, QStringLiteral("candy-red-titanium")),
        window("12-live-rose-gold", Screen::live, QStringLiteral("rose-gold")),
        window("13-history-lavender-pearl", Screen::history, QStringLiteral("lavender-pearl")),
        window("14-vell-midnight-black", Screen::dashboard, QStringLiteral("midnight-black")),
        window("15-security-brushed-gray", Screen::security, QStringLiteral("brushed-gray")),
        other("20-new-app-popup", Content::toast, 1400),
        other("21-rule-editor-block", Content::blockRule, 640),
        other("22-rule-editor-new", Content::newRule, 640),
        other("23-help-start", Content::help, 900, "start"),
        other("24-help-rules-how", Content::help, 900, "rules-how"),
        other("26-help-can-cannot", Content::help, 900, "can-cannot"),
        other("27-menu-bar-vell", Content::menuBar, 520),
    };
    return list;
}

const QStringList& savedKeys()
{
    static const QStringList keys{CRVNThemes::key, CVZoom::key, VellPrefs::pollKey};
    return keys;
}

std::optional<int> handle(const QStringList& arguments)
{
    // With no option or no folder after it, the answer is nullopt: the mode was not asked for.
    const std::optional<QString> folder = CommandLine::value(arguments, option);
    if (!folder)
        return std::nullopt;
    // Its text would name another folder than the argument did.
    if (CommandLine::isLossy(*folder)) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(QStringLiteral("The picture folder's name is not valid text (") + *folder +
                                QStringLiteral("), so it would name another folder; no picture was made.")));
        return 1;
    }
    // A folder that cannot be made shows when the database cannot be opened in it.
    QDir().mkpath(*folder);
    const auto app = VellSelfTest::commandLineApplication();
    const SelfTestEnvironment environment(QString(), SelfTestEnvironment::OnExit::keepHooks);
    VellSelfTest::configureKit();
    // Put back on every way out, also when drawing throws.
    struct Restore {
        // Saves only the savedKeys() values, at construction and before makeAll() changes any of
        // them.
        const SavedPreferences saved{savedKeys()};
        ~Restore() { saved.restore(); }
    } restore;
    const int status = makeAll(*folder);
    VellSelfTest::flushOutput();
    return status;
}

} // namespace VellSnapshot
