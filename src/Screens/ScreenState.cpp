/*
 * Saves and restores one screen's inputs and scroll positions as a QVariantMap. of() finds the
 * screen's class with qobject_cast and stores that class's inputs under fixed keys. It then adds
 * "scroll": the bar values of each of the screen's own scroll areas. restore() compares the
 * current state with the wanted one, where missing keys take fresh defaults, and sets the inputs
 * only when something differs. It then flushes pending refreshes so the lists show those inputs,
 * scales the saved positions and applies them, retrying on a timer while the layout settles.
 * Positions are matched to areas by index, so the order in which a screen creates its scroll areas
 * must stay the same.
 */
#include "Screens/ScreenState.h"

#include "Kit/Refresh.h"
#include "Screens/AlertsView.h"
#include "Screens/AppsView.h"
#include "Screens/HistoryView.h"
#include "Screens/LiveView.h"
#include "Screens/RuleTester.h"
#include "Screens/RulesView.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace {

// The one key every screen class gets, whatever its inputs.
const QString scrollKey = QStringLiteral("scroll");

// The screen's own scrolling lists, in the order they were built (the same
// for every build of one screen class). Popups, such as a combo box's list,
// are windows of their own and left out.
QList<QAbstractScrollArea*> scrollAreas(QWidget* screen)
{
    QList<QAbstractScrollArea*> areas;
    for (QAbstractScrollArea* area : screen->findChildren<QAbstractScrollArea*>()) {
        // Comparing windows leaves out popups, which are top-level windows of their own.
        if (area->window() == screen->window())
            areas.append(area);
    }
    return areas;
}

// Sets what it can now; a list whose rows are not laid out yet has no room
// to scroll, so what did not stick is tried again a few times as the layout
// settles.
void setScrolls(QWidget* screen, const QList<QPoint>& wanted, int attempt = 0)
{
    const QList<QAbstractScrollArea*> areas = scrollAreas(screen);
    bool settled = true;
    for (qsizetype i = 0; i < areas.size(); ++i) {
        // An area with no saved position goes to 0,0, so reset() scrolls every list to its top
        // left.
        const QPoint want = i < wanted.size() ? wanted[i] : QPoint();
        QScrollBar* h = areas[i]->horizontalScrollBar();
        QScrollBar* v = areas[i]->verticalScrollBar();
        // setValue clamps the value to the bar's current range. A list that is still too short
        // keeps a smaller value, which the check below catches.
        h->setValue(want.x());
        v->setValue(want.y());
        settled = settled && h->value() == want.x() && v->value() == want.y();
    }
    // Each failed pass schedules the next one after 0, 50, 150 and then 400 ms. The fifth pass is
    // the last, and whatever stuck by then stays.
    static constexpr int delays[] = {0, 50, 150, 400};
    if (settled || attempt >= int(std::size(delays)))
        return;
    // The QPointer ends the retries if the screen is deleted while a timer is pending.
    QTimer::singleShot(delays[attempt], screen, [screen = QPointer(screen), wanted, attempt] {
        if (screen)
            setScrolls(screen, wanted, attempt + 1);
    });
}

} // namespace

namespace ScreenState {

QVariantMap of(QWidget* screen)
{
    QVariantMap state;
    // A null screen gives an empty map, without even the scroll key.
    if (!screen)
        return state;
    // Only the first matching class adds inputs. Any other screen gets only "scroll".
    if (auto* live = qobject_cast<LiveView*>(screen)) {
        state[QStringLiteral("search")] = live->filter().search;
        state[QStringLiteral("scope")] = live->filter().scope;
        state[QStringLiteral("loopback")] = live->filter().showLoopback;
    } else if (auto* apps = qobject_cast<AppsView*>(screen)) {
        state[QStringLiteral("filter")] = apps->filter();
        state[QStringLiteral("search")] = apps->search();
    } else if (auto* rules = qobject_cast<RulesView*>(screen)) {
        state[QStringLiteral("testApp")] = rules->tester()->testApp();
        state[QStringLiteral("testHost")] = rules->tester()->testHost();
        state[QStringLiteral("testPort")] = rules->tester()->testPort();
    } else if (auto* alerts = qobject_cast<AlertsView*>(screen)) {
        state[QStringLiteral("onlyOpen")] = alerts->onlyOpen();
    } else if (auto* history = qobject_cast<HistoryView*>(screen)) {
        state[QStringLiteral("range")] = history->range();
        state[QStringLiteral("search")] = history->search();
    }
    QVariantList scrolls;
    for (QAbstractScrollArea* area : scrollAreas(screen))
        scrolls.append(QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()));
    state[scrollKey] = scrolls;
    return state;
}

void restore(QWidget* screen, const QVariantMap& state, double scale)
{
    if (!screen)
        return;
    const auto text = [&state](const char* key, const QString& fallback = QString()) {
        return state.value(QLatin1String(key), fallback).toString();
    };
    // Unchanged inputs cost no refresh: coming back to a screen left as new
    // only shows it.
    const QVariantMap current = of(screen);
    // A key is compared only if the screen's class records it, so one list of defaults can serve
    // every class. For example, an AppsView with filter "all" and an empty search matches, so
    // nothing is set.
    const auto same = [&](std::initializer_list<std::pair<const char*, QVariant>> wanted) {
        for (const auto& [key, value] : wanted) {
            const QString name = QLatin1String(key);
            if (current.contains(name) && current.value(name) != state.value(name, value))
                return false;
        }
        return true;
    };
    const LiveFilter::Filter freshLive;
    if (same({{"search", QString()},
              {"scope", freshLive.scope},
              {"loopback", freshLive.showLoopback},
              {"filter", QStringLiteral("all")},
              {"testApp", QStringLiteral("*")},
              {"testHost", QString()},
              {"testPort", QString()},
              {"onlyOpen", true},
              {"range", 1}})) {
        // Nothing to set.
    } else if (auto* live = qobject_cast<LiveView*>(screen)) {
        // The braces fill LiveFilter::Filter in the order search, scope, loopback.
        live->setFilter({text("search"), text("scope", freshLive.scope),
                         state.value(QStringLiteral("loopback"), freshLive.showLoopback).toBool()});
    } else if (auto* apps = qobject_cast<AppsView*>(screen)) {
        apps->setFilter(text("filter", QStringLiteral("all")), text("search"));
    } else if (auto* rules = qobject_cast<RulesView*>(screen)) {
        rules->tester()->setInputs(text("testApp", QStringLiteral("*")), text("testHost"), text("testPort"));
    } else if (auto* alerts = qobject_cast<AlertsView*>(screen)) {
        alerts->setOnlyOpen(state.value(QStringLiteral("onlyOpen"), true).toBool());
    } else if (auto* history = qobject_cast<HistoryView*>(screen)) {
        history->setRange(state.value(QStringLiteral("range"), 1).toInt());
        history->setSearch(text("search"));
    }
    // The lists show the restored inputs before their positions are set.
    RefreshScheduler::flushWithin(screen);
    QList<QPoint> scrolls;
    for (const QVariant& v : state.value(scrollKey).toList()) {
        const QPoint p = v.toPoint();
        // For example, y 300 saved at zoom 1 and restored at zoom 1.25 becomes lround(375.0) =
        // 375.
        scrolls.append(QPoint(int(std::lround(p.x() * scale)), int(std::lround(p.y() * scale))));
    }
    setScrolls(screen, scrolls);
}

} // namespace ScreenState
