/*
 * Builds a sheet of kit controls, symbols and traffic graphs at the current theme and zoom, plus
 * the graph fixtures and rate text that the tests also use. make lays out one column: a heading, a
 * controls panel, a symbol grid panel and four graph panels, which graphPanel fills with points
 * from graphPoints. The controlled controls keep their values in shared pointers captured by their
 * lambdas, so the values outlive make. Every widget ends up under the returned sheet through its
 * layouts, and the caller owns the sheet.
 */
#include "KitSheet.h"

#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/KitHost.h"
#include "Kit/Panel.h"
#include "Kit/SearchField.h"
#include "Kit/Symbols.h"
#include "Kit/Theme.h"
#include "Kit/Zoom.h"
#include "Look/ChromeSegments.h"
#include "Look/ChromeToggle.h"
#include "Look/PanelTitle.h"
#include "Look/VellColors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace KitSheet {

// Incoming follows 24000 ± 16000 on a sine and outgoing follows 9000 ± 6000 on a cosine. With
// enough points, indices 108 to 114 are replaced by a triangular spike: 420000 at index 111,
// falling 90000 per step, so index 108 gets 150000. A single point always gets 3100 in and 1200
// out.
QList<GlowGraph::Rate> graphPoints(int count)
{
    QList<GlowGraph::Rate> points;
    for (int i = 0; i < count; ++i) {
        double in = 24000 + 16000 * std::sin(i / 9.0);
        const double out = 9000 + 6000 * std::cos(i / 7.0);
        // The spike indices exist only when count exceeds 108, so the 0, 1 and 2 point fixtures
        // keep the plain waves.
        if (count > 2 && i >= 108 && i <= 114)
            in = 420000 - std::abs(i - 111) * 90000;
        points.append({count == 1 ? 3100 : in, count == 1 ? 1200 : out});
    }
    return points;
}

// Below 1000 the value is cut to whole bytes, so 999.9 gives "999 bytes/s". Otherwise it is
// divided by 1000 with one decimal, so 9000 gives "9.0 KB/s" and 1024 gives "1.0 KB/s".
QString rateText(double bytesPerSecond)
{
    if (bytesPerSecond < 1000)
        return QString::number(int(bytesPerSecond)) + QStringLiteral(" bytes/s");
    return QString::number(bytesPerSecond / 1000, 'f', 1) + QStringLiteral(" KB/s");
}

namespace {

// Plain text format keeps the label from reading its text as rich text. The colour goes into the
// WindowText palette role, which QLabel uses for its text.
QLabel* label(const QString& text, const QFont& font, const QColor& color)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// Each widget gets stretch 0 and is centred vertically; the trailing stretch takes the spare room,
// which packs the widgets to the left.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    auto* r = new QHBoxLayout;
    r->setSpacing(cvPx(10));
    for (QWidget* w : widgets)
        r->addWidget(w, 0, Qt::AlignVCenter);
    r->addStretch(1);
    return r;
}

// A titled panel holding one graph, 170 high, with `count` fixture points; the trailing title text
// shows that count.
CVPanel* graphPanel(const QString& title, int count)
{
    auto* panel = new CVPanel(22, 16);
    panel->content()->setSpacing(cvPx(10));
    panel->content()->addWidget(new PanelTitle(title, QStringLiteral("waveform.path.ecg"),
                                               QString::number(count) + QStringLiteral(" points")));
    // The graph is given rateText, so its legend uses the same wording as the graph tests.
    auto* graph = new GlowGraph(rateText, 170);
    graph->setPoints(graphPoints(count));
    panel->content()->addWidget(graph);
    return panel;
}

} // namespace

// The look follows the current theme and zoom when it is called, so callers set both beforehand.
QWidget* make()
{
    const VellColors pal;
    auto* sheet = new QWidget;
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(cvPx(20), cvPx(20), cvPx(20), cvPx(20));
    column->setSpacing(cvPx(16));

    // The heading names the theme and the zoom rounded to a whole per cent: a scale of 1.3 gives
    // "130%".
    column->addWidget(label(CRVNThemes::current().name + QStringLiteral(" \u2014 ") +
                                QString::number(std::lround(CVZoom::scale() * 100)) + QStringLiteral("%"),
                            cvFont(20, QFont::ExtraBold), pal.text()));

    auto* controls = new CVPanel(20, 16);
    controls->content()->setSpacing(cvPx(12));
    controls->content()->addWidget(new PanelTitle(QStringLiteral("Kit controls"), QStringLiteral("gearshape.fill"),
                                                  QStringLiteral("trailing text")));
    auto* help = new CVChromeButton(QStringLiteral("Help"), false, true);
    help->setSymbol(QStringLiteral("questionmark.circle"));
    auto* newRule = new CVChromeButton(QStringLiteral("New Rule\u2026"), true);
    newRule->setSymbol(QStringLiteral("plus"));
    auto* disabled = new CVChromeButton(QStringLiteral("Disabled"));
    // A disabled button is included so its look appears on the sheet.
    disabled->setEnabled(false);
    controls->content()->addLayout(row(
        {new CVChromeButton(QStringLiteral("Export Rules\u2026")), new CVChromeButton(QStringLiteral("Allow"), true),
         new CVChromeButton(QStringLiteral("Dismiss"), false, true),
         new CVChromeButton(QStringLiteral("Re-check"), true, true), help, newRule, disabled}));
    // Each pill takes its colour from the status, app-status or action it stands for.
    controls->content()->addLayout(
        row({new CVCaption(QStringLiteral("Destination")),
             new CVAnodizedPill(QStringLiteral("ALLOWED"), VellColors::status(CheckStatus::good)),
             new CVAnodizedPill(QStringLiteral("New"), VellColors::appStatus(AppStatus::new_)),
             new CVAnodizedPill(QStringLiteral("3 open"), VellColors::action(RuleAction::block)), new CVLicCredit}));
    auto* empty = new CVSearchField(QStringLiteral("Search apps, hosts, addresses"));
    auto* filled = new CVSearchField(QStringLiteral("Search"));
    filled->setText(QStringLiteral("firefox \u2192 example.org"));
    // The maxima are in zoomed pixels through cvPx, so the fields cap at the same visual width at
    // every zoom.
    empty->setMaximumWidth(cvPx(320));
    filled->setMaximumWidth(cvPx(320));
    // The fields take the room (up to their maximum) before the trailing
    // stretch does: a field without a stretch factor stays at its hint.
    auto* searches = new QHBoxLayout;
    searches->setSpacing(cvPx(10));
    searches->addWidget(empty, 1);
    searches->addWidget(filled, 1);
    searches->addStretch(1);
    controls->content()->addLayout(searches);

    // Controlled controls: the sheet's own little model holds their values.
    auto scope = std::make_shared<QString>(QStringLiteral("internet"));
    // Each shared pointer is copied into both lambdas, so the value lives as long as the controls
    // keep the lambdas, after make has returned.
    auto loopback = std::make_shared<bool>(true);
    auto notify = std::make_shared<bool>(false);
    // Besides storing the value, the setter repaints the whole sheet through the captured raw
    // `sheet` pointer.
    auto* segments = ChromeSegments::make<QString>(
        {{QStringLiteral("all"), QStringLiteral("All")},
         {QStringLiteral("internet"), QStringLiteral("Internet")},
         {QStringLiteral("local"), QStringLiteral("Local network")}},
        [scope] { return *scope; },
        [scope, sheet](const QString& v) {
            *scope = v;
            sheet->update();
        });
    controls->content()->addLayout(row({segments, new ChromeToggle(
                                                      QStringLiteral("Show loopback"), [loopback] { return *loopback; },
                                                      [loopback](bool on) { *loopback = on; })}));
    // The title is long enough to wrap at the sheet's width, so the sheet shows how ChromeToggle
    // wraps.
    controls->content()->addWidget(new ChromeToggle(
        QStringLiteral("Notify me about every app that uses the network for the first time, even when the window "
                       "is closed and Portmoor keeps watching from the menu bar"),
        [notify] { return *notify; }, [notify](bool on) { *notify = on; }));
    // A monospaced line at the dimmed colour.
    controls->content()->addWidget(
        label(QStringLiteral("192.168.1.20:443 \u2192 2a00:1450:4001:82b::200e  \u2193 12.4 KB/s   \u2191 3.1 KB/s"),
              cvMono(10.5), pal.dim()));
    column->addWidget(controls);

    auto* symbols = new CVPanel(20, 16);
    symbols->content()->setSpacing(cvPx(10));
    symbols->content()->addWidget(new PanelTitle(QStringLiteral("Symbols"), QStringLiteral("sparkles"),
                                                 QString::number(Symbols::names().size())));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(cvPx(14));
    grid->setVerticalSpacing(cvPx(6));
    const QStringList names = Symbols::names();
    // The lambda holds its own copy of the palette and hands each symbol view the incoming colour.
    const auto incoming = [pal] { return pal.incoming(); };
    for (int i = 0; i < names.size(); ++i) {
        auto* cell = new QHBoxLayout;
        cell->setSpacing(cvPx(6));
        cell->addWidget(new CVSymbolView(names[i], 15, incoming));
        cell->addWidget(label(names[i], cvFont(10.5), pal.dim()), 1);
        // Three symbols per row: symbol 7 goes to row 2, column 1.
        grid->addLayout(cell, i / 3, i % 3);
    }
    symbols->content()->addLayout(grid);
    column->addWidget(symbols);

    // One panel per fixture size, so the empty, single-point, two-point and full graphs appear
    // side by side.
    for (int count : {0, 1, 2, 150})
        column->addWidget(graphPanel(QStringLiteral("Live network traffic"), count));
    return sheet;
}

} // namespace KitSheet
