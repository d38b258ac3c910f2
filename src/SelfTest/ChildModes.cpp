/*
 * Lets the program act as a child process for self-tests, and starts and reads such a child from
 * the parent side. handleChild checks the arguments in this order. The write option opens the
 * named database, writes a fixed scenario and prints its report. The prefs option prints one
 * preferences line. The read option prints the report of an existing database. With none of these
 * it gives none. Report lines are "|"-separated, starting with a tag such as COUNT, TRAFFIC, APP,
 * RULE, DIGEST, PREFS or ERROR. runChild starts this program, or the one set with setChildProgram.
 * runProgram then waits with a timeout and returns the status together with the standard output
 * decoded as UTF-8.
 */
#include "SelfTest/ChildModes.h"

#include "Base/KitPrefs.h"
#include "Base/VellPrefs.h"
#include "Base/VellRuntime.h"
#include "Monitor/NetMonitor.h"
#include "Platform/ProcessPath.h"
#include "Platform/Settings.h"
#include "SelfTest/CommandLine.h"
#include "SelfTest/Fixtures.h"
#include "SelfTest/Output.h"
#include "SelfTest/PMTestRun.h"
#include "SelfTest/StoreSupport.h"
#include "Shared/CanonicalText.h"
#include "Shared/VellError.h"
#include "Shared/WallClock.h"
#include "Store/ByteSums.h"
#include "Store/VellStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>
#include <functional>
#include <memory>

namespace VellSelfTest {

namespace {

// Mail's server in the scenario: a public address outside every special range.
const QString mailServer = QStringLiteral("93.184.216.34");

// Gives the words "true"/"false" used in the report lines.
QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

using SelfTestReport::field;

void printLines(const QStringList& lines)
{
    for (const QString& line : lines)
        printLine(line);
}

// A child needs the core application object (timers, thread pools, standard
// paths) but never a display. Made only when none exists; it must outlive
// everything the mode creates after it.
std::unique_ptr<QCoreApplication> coreApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    // These are static because QCoreApplication keeps using argc and argv for its whole life, so
    // they must outlive it.
    static int argc = 1;
    static char name[] = "Portmoor";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

// Runs `work` on the database named on the command line (relative to the
// working folder) with the testing switch on; 3 when it cannot be opened.
int withDatabase(const QString& value, const std::function<int(VellStore&)>& work)
{
    // Holds the created object (or null when one already exists) until this function returns. The
    // store is declared later, so it is destroyed first, while the application object still
    // exists.
    const auto app = coreApplication();
    VellRuntime::setTesting(true);
    // The text would name another file than the one given.
    if (CommandLine::isLossy(value))
        return childNoDatabase;
    std::unique_ptr<VellStore> store;
    try {
        // A relative path is resolved against the current folder. A VellError while opening gives
        // childNoDatabase.
        store = std::make_unique<VellStore>(QDir::current().absoluteFilePath(value));
    } catch (const VellError&) {
        return childNoDatabase;
    }
    return work(*store);
}

std::optional<int> childMode(const QStringList& arguments)
{
    // The write, prefs and read options are tested in that order, and the first one that matches
    // decides the mode.
    if (const auto database = CommandLine::value(arguments, childWriteOption)) {
        return withDatabase(*database, [](VellStore& store) {
            // The monitor's looks and the store's reads answer nothing on a
            // database error instead of failing: the count of failed
            // statements tells whether the scenario and its report were whole.
            const int failures = store.db().failures();
            QStringList lines;
            try {
                writeScenario(store);
                lines = childReport(store);
            } catch (const VellError& error) {
                printLine(QStringLiteral("ERROR|") + field(error.errorDescription()));
                return childScenarioFailed;
            }
            // Any rise in the failure count means childScenarioFailed. The last failure is printed
            // as an ERROR line, and the report lines are not printed.
            if (store.db().failures() != failures) {
                printLine(QStringLiteral("ERROR|") +
                          field(VellError::database(store.db().lastFailure()).errorDescription()));
                return childScenarioFailed;
            }
            printLines(lines);
            return childOK;
        });
    }
    // Needs no database; prints the preferences as currently stored.
    if (arguments.contains(childPrefsOption)) {
        printLine(prefsLine());
        return childOK;
    }
    if (const auto database = CommandLine::value(arguments, childReadOption)) {
        return withDatabase(*database, [](VellStore& store) {
            // A damaged table reads as empty; a report missing its rows
            // must not pass for the database's content.
            const int failures = store.db().failures();
            const QStringList lines = childReport(store);
            // A rise in failures gives childNoDatabase, and nothing is printed.
            if (store.db().failures() != failures)
                return childNoDatabase;
            printLines(lines);
            return childOK;
        });
    }
    // None means the arguments ask for no child mode, so the caller goes on as usual.
    return std::nullopt;
}

QString& childProgram()
{
    // A function-local static, so setChildProgram and ownExecutable share the one value.
    static QString program;
    return program;
}

// A program set with setChildProgram takes precedence. Otherwise the path is looked up from this
// process's id, and an empty path here becomes noOwnExecutable in runChild.
QString ownExecutable()
{
    if (!childProgram().isEmpty())
        return childProgram();
    return ProcessPath::executable(qint32(QCoreApplication::applicationPid())).value_or(QString());
}

} // namespace

std::optional<int> handleChild(const QStringList& arguments)
{
    const std::optional<int> status = childMode(arguments);
    // Flushes only when a child mode ran, so all of its lines are out before the status is
    // returned.
    if (status)
        flushOutput();
    return status;
}

void writeScenario(VellStore& store)
{
    // Three looks, three seconds apart: Mail alone, then Mail with bytes plus Chat, then Chat plus
    // a UDP Game flow to IPv6. After the looks it saves two rules and allows Chat's new-app alert.
    NetMonitor monitor;
    monitor.engine().notifier = [](const VellAlert&) {};

    feed(monitor, store, t0, {flow(10, QStringLiteral("Mail"), mailServer, 993)});
    feed(monitor, store, t0 + 3,
         {flow(10, QStringLiteral("Mail"), mailServer, 993, {.bytesIn = 3000, .bytesOut = 900}),
          flow(11, QStringLiteral("Chat"), QStringLiteral("203.0.113.5"), 443, {.bytesIn = 4000, .bytesOut = 100})});
    feed(monitor, store, t0 + 6,
         {flow(11, QStringLiteral("Chat"), QStringLiteral("203.0.113.5"), 443, {.bytesIn = 9000, .bytesOut = 300}),
          flow(12, QStringLiteral("Game"), QStringLiteral("2001:db8:9::1"), 3478,
               {.proto = NetProto::udp, .bytesIn = 50, .bytesOut = 70})});

    Rule anyApp;
    anyApp.host = QStringLiteral("*.example.com");
    anyApp.port = 443;
    anyApp.proto = QStringLiteral("tcp");
    anyApp.action = RuleAction::alert;
    anyApp.note = QStringLiteral("relaunch test");
    anyApp.created = t0;
    store.save(anyApp);

    Rule game;
    game.appKey = QStringLiteral("com.test.game");
    game.appName = QStringLiteral("Game");
    game.host = QStringLiteral("2001:db8:9::/48");
    game.action = RuleAction::block;
    game.created = t0;
    store.save(game);

    // Reads up to 50 alerts. If Chat's new-app alert is not among them, no decision is made, and
    // the report shows Chat's status as it stands.
    const QList<VellAlert> alerts = store.alerts(50, false);
    const auto chat = std::find_if(alerts.begin(), alerts.end(), [](const VellAlert& a) {
        return a.appKey == u"com.test.chat" && a.kind == AlertKind::newApp;
    });
    if (chat != alerts.end())
        store.decide(*chat, true);
}

QStringList childReport(const VellStore& store)
{
    QStringList lines;
    // Counts come first: apps, connections, rules, and up to 100000 alerts.
    lines << QStringLiteral("COUNT|apps|") + QString::number(store.appCount())
          << QStringLiteral("COUNT|connections|") + QString::number(store.connectionCount())
          << QStringLiteral("COUNT|rules|") + QString::number(store.rules().size())
          << QStringLiteral("COUNT|alerts|") + QString::number(store.alerts(100000, false).size());

    const double now = WallClock::now();
    // Sums all traffic from distantPast to one day after now, and prints it through
    // ByteSums::saturated.
    ByteSums::Sum traffic = 0;
    for (const TrafficPoint& point : store.traffic(distantPast, now + 86400, 1))
        traffic += point.total();
    lines << QStringLiteral("TRAFFIC|") + QString::number(ByteSums::saturated(traffic));

    QList<AppRecord> apps = store.apps();
    // Sorts by key in code-point order, so the line order does not depend on the store's order or
    // on locale. Equal keys keep their order.
    std::stable_sort(apps.begin(), apps.end(), [](const AppRecord& a, const AppRecord& b) {
        return CanonicalText::compareCodePoints(a.key, b.key) < 0;
    });
    for (const AppRecord& app : apps)
        lines << QStringList{QStringLiteral("APP"), field(app.key), AppStatuses::text(app.status),
                             QString::number(app.bytesIn), QString::number(app.bytesOut)}
                     .join(u'|');

    // Rules are printed in the order the store returns them, each with its enabled flag.
    for (const Rule& rule : store.rules())
        lines << QStringLiteral("RULE|") + field(rule.summary()) + u'|' + flag(rule.enabled);

    // The digest comes last, after all the lines above.
    lines << QStringLiteral("DIGEST|") + store.digest();
    return lines;
}

void report(const VellStore& store)
{
    printLines(childReport(store));
}

QString prefsLine()
{
    // The field order is fixed. An unset theme prints as "-", and zoom is printed with
    // shortestDecimalWithFraction.
    const QStringList fields{
        flag(VellPrefs::keepWatching()),
        flag(VellPrefs::startAtLogin()),
        QString::number(VellPrefs::historyDays()),
        QString::number(qint64(VellPrefs::pollSeconds())),
        flag(VellPrefs::notifyOn()),
        flag(VellPrefs::ownerAuto()),
        field(KitPrefs::storedThemeID().value_or(QStringLiteral("-"))),
        CanonicalText::shortestDecimalWithFraction(KitPrefs::zoom()),
    };
    return QStringLiteral("PREFS|") + fields.join(u'|');
}

void setChildProgram(const QString& program)
{
    childProgram() = program;
}

ChildResult runChild(const QStringList& arguments)
{
    const QString program = ownExecutable();
    if (program.isEmpty())
        return {noOwnExecutable, {}};
    return runProgram(program, arguments);
}

ChildResult runProgram(const QString& program, const QStringList& arguments, int timeoutMs)
{
    // The child reads the preferences from disk.
    Settings::shared().sync();

    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    // The child's input is forwarded from this process, and its error output is discarded.
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start();
    // If the child does not start in time, the result is childNotStarted with no output.
    if (!child.waitForStarted(timeoutMs))
        return {childNotStarted, {}};

    // QProcess drains the output pipe while it waits, so a child that writes
    // more than a pipe holds cannot stall.
    int status = 0;
    // On timeout the child is killed, then waited for without limit so it has exited before its
    // output is read. The status becomes childTimedOut, but the output it wrote so far is still
    // decoded.
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished(-1);
        status = childTimedOut;
    } else if (child.exitStatus() == QProcess::CrashExit) {
        status = childCrashed;
    } else {
        status = child.exitCode();
    }

    // Stateless decoding of the whole output at once. Any invalid UTF-8 sets hasError, and then
    // the output is cleared rather than returned in part.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString output = utf8.decode(child.readAllStandardOutput());
    if (utf8.hasError())
        output.clear();
    return {status, output};
}

} // namespace VellSelfTest
