/*
 * Writes PNG pictures of the shared widgets, the help viewer and the About box, for each of two
 * themes at 100 % and 200 %. installProduct sets up the kit the way the application does, with
 * help topics, extra themes and About lines, and must run before anything is built. Each window is
 * built inside a CRVNThemeRoot from a factory, then drawn either through VellRender::picture or
 * through renderAt, which lays a widget out off screen, runs its pending work and paints it into
 * an image. widgetSheet builds one page of sample widgets, using tableRow and caption for the
 * repeated pieces.
 */
#include "Base/VellInfo.h"
#include "Kit/About.h"
#include "Kit/Controls.h"
#include "Kit/Fonts.h"
#include "Kit/Help.h"
#include "Kit/HelpViewer.h"
#include "Kit/Kit.h"
#include "Kit/Panel.h"
#include "Kit/Refresh.h"
#include "Kit/SearchField.h"
#include "Kit/ThemeRoot.h"
#include "Kit/Zoom.h"
#include "Look/AppIconView.h"
#include "Look/ColumnHead.h"
#include "Look/GlassRow.h"
#include "Look/PendingBlockLabel.h"
#include "Look/RingGauge.h"
#include "Look/StatTile.h"
#include "Look/VellColors.h"
#include "Look/VellHelp.h"
#include "Look/VellRender.h"
#include "Look/VellThemes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// Pictures of the shared widgets, the help window and the About box, in two
// themes at 100 % and 200 %, for people to look at. The main window's widgets
// are zoomed by the page zoom; the help and About windows never are, so their
// 200 % pictures are drawn at a device pixel ratio of 2, as on a high-density
// screen.

namespace {

const QStringList themes{VellThemes::titaniumID, QStringLiteral("rose-gold")};

QString folder()
{
    // PM_BINARY_DIR comes from the build, so the pictures land in the build tree.
    return QStringLiteral(PM_BINARY_DIR "/pictures/ui2");
}

void save(const QImage& image, const QString& name)
{
    // A failed save is recorded but does not stop the test, so the remaining pictures are still
    // written.
    const auto error = VellRender::savePNG(image, folder() + u'/' + name);
    EXPECT_FALSE(error) << error.value_or(QString()).toStdString();
}

void installProduct()
{
    // The default is set before install, so titanium is the fallback theme once the extras are
    // installed.
    CRVNThemes::setDefaultID(VellThemes::titaniumID);
    CRVNKit::install(std::nullopt, VellHelp::topics(), VellThemes::extras());
    CRVNAbout::setExtraLines({QStringLiteral("Live network monitor, new-app alerts, rules and history,"),
                              QStringLiteral("Mac Security Check and macOS Firewall controls."),
                              QStringLiteral("Works alongside macOS security; it does not replace it.")});
}

// Lays `widget` out at exactly `size` and draws it at `dpr`.
QImage renderAt(QWidget* widget, QSize size, double dpr)
{
    // The widget goes through show(), polish and layout without a window ever appearing on the
    // screen.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(size);
    widget->show();
    // Three rounds are run so that work posted while one round is handled, such as a layout that
    // queues a refresh, is still done before painting.
    for (int i = 0; i < 3; ++i) {
        RefreshScheduler::flushAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
    }
    // The image is allocated in pixels and told its ratio, so the widget paints in points. At 860
    // × 600 and a ratio of 2 that is 1720 × 1200 pixels.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // Parts the widget does not paint stay transparent rather than holding uninitialised memory.
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

QLabel* caption(const QString& text)
{
    // A new VellColors is made on each call, so the caption takes the dim colour of the theme
    // current at that moment.
    return cvPlainLabel(text, cvFont(11, QFont::DemiBold), VellColors().dim());
}

AppIdentity app(const QString& name)
{
    // Key and name are set the same; every other field keeps its default.
    AppIdentity a;
    a.key = name;
    a.name = name;
    return a;
}

// A table row as the lists build it: icon, name, destination, rate.
GlassRow* tableRow(const QString& name, const QString& host, const QString& rate, bool selected)
{
    const VellColors pal;
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(cvPx(10));
    line->addWidget(new AppIconView(app(name)));
    QLabel* nameLabel = cvPlainLabel(name, cvFont(12.5, QFont::DemiBold), pal.text());
    // 170 minus 32, the 22-point default icon plus the 10-point gap, so the name ends where the
    // 170-point App column head ends.
    nameLabel->setFixedWidth(cvPx(170) - cvPx(32));
    line->addWidget(nameLabel);
    line->addWidget(cvPlainLabel(host, cvMono(11), pal.dim()), 1);
    QLabel* rateLabel = cvPlainLabel(rate, cvMono(11), pal.incoming());
    // 90 points, right-aligned, matches the "↓ In" column head below.
    rateLabel->setFixedWidth(cvPx(90));
    rateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(rateLabel);
    return new GlassRow(content, selected);
}

QWidget* widgetSheet()
{
    const VellColors pal;
    auto* sheet = new QWidget;
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(cvPx(20), cvPx(20), cvPx(20), cvPx(20));
    column->setSpacing(cvPx(14));
    // The title shows the zoom as a whole percent; a scale of 2 gives "200%".
    column->addWidget(cvPlainLabel(CRVNThemes::current().name + QStringLiteral(" \u2014 shared widgets \u2014 ") +
                                       QString::number(std::lround(CVZoom::scale() * 100)) + u'%',
                                   cvFont(18, QFont::ExtraBold), pal.text()));

    // Gauges across the colour thresholds, and the larger size.
    column->addWidget(caption(QStringLiteral("RingGauge: 0, 0.45, 0.6, 0.8499, 0.85, 1.3; size 140")));
    auto* gauges = new QHBoxLayout;
    gauges->setSpacing(cvPx(16));
    const struct {
        double value;
        const char* label;
        const char* sub;
        double size;
    } rings[] = {{0, "0", "OF 9 GOOD", 120},     {0.45, "4", "OF 9 GOOD", 120},   {0.6, "6", "OF 10 GOOD", 120},
                 {0.8499, "85%", "ALMOST", 120}, {0.85, "17", "OF 20 GOOD", 120}, {1.3, "9", "OF 9 GOOD", 140}};
    for (const auto& r : rings)
        gauges->addWidget(new RingGauge(r.value, r.label, r.sub, r.size), 0, Qt::AlignVCenter);
    gauges->addStretch(1);
    column->addLayout(gauges);

    // Tiles: with and without a note and a tint, and a value too long for it.
    column->addWidget(caption(QStringLiteral("StatTile: plain, with a note, tinted, long value")));
    auto* tiles = new QGridLayout;
    tiles->setSpacing(cvPx(14));
    // StatTile takes a title, a value and a symbol name, then an optional tint and an optional
    // note. std::nullopt below leaves the second tile untinted.
    tiles->addWidget(new StatTile(QStringLiteral("Connections right now"), QStringLiteral("37"),
                                  QStringLiteral("point.3.connected.trianglepath.dotted")),
                     0, 0);
    tiles->addWidget(new StatTile(QStringLiteral("Apps using the network now"), QStringLiteral("12"),
                                  QStringLiteral("square.grid.2x2.fill"), std::nullopt,
                                  QStringLiteral("148 apps seen in total")),
                     0, 1);
    tiles->addWidget(new StatTile(QStringLiteral("Open alerts"), QStringLiteral("3"), QStringLiteral("bell.badge.fill"),
                                  VellColors::systemOrange(), QStringLiteral("Waiting for your decision")),
                     0, 2);
    // This tile's long title, long value and two-line note test how the tile handles text that
    // does not fit.
    tiles->addWidget(new StatTile(QStringLiteral("Listening for incoming connections from other computers"),
                                  QStringLiteral("1,234,567,890 connections"),
                                  QStringLiteral("antenna.radiowaves.left.and.right"), QColor(0xff, 0x55, 0x55),
                                  QStringLiteral("A note long enough that it has to be cut after its second line, "
                                                 "because a tile keeps its notes short and even")),
                     0, 3);
    // Equal stretch gives all four tiles the same width, whatever their text.
    for (int c = 0; c < 4; ++c)
        tiles->setColumnStretch(c, 1);
    column->addLayout(tiles);

    // Letter tiles at the sizes the lists and the detail pane use.
    column->addWidget(caption(QStringLiteral("AppIconView (lettered): 22 and 36; empty name; accents; emoji")));
    auto* icons = new QHBoxLayout;
    icons->setSpacing(cvPx(10));
    // An empty name, a name starting with an accented letter and one starting with an emoji test
    // how the letter for the tile is picked.
    for (const char* name : {"safari", "Mail", "curl", "zoom.us", "", "\u00E9diteur", "\U0001F600 Happy"})
        icons->addWidget(new AppIconView(app(QString::fromUtf8(name))), 0, Qt::AlignVCenter);
    for (const char* name : {"Firefox", "ssh", "\u00E9diteur"})
        icons->addWidget(new AppIconView(app(QString::fromUtf8(name)), 36), 0, Qt::AlignVCenter);
    icons->addStretch(1);
    column->addLayout(icons);

    // A small table: column heads over glass rows.
    column->addWidget(caption(QStringLiteral("ColumnHead over GlassRow (second row selected)")));
    auto* table = new CVPanel(20, 12);
    table->content()->setSpacing(cvPx(6));
    auto* heads = new QHBoxLayout;
    heads->setContentsMargins(cvPx(12), 0, cvPx(12), 0);
    heads->setSpacing(cvPx(10));
    heads->addWidget(new ColumnHead(QStringLiteral("App"), 170.0));
    heads->addWidget(new ColumnHead(QStringLiteral("Destination")));
    heads->addWidget(new ColumnHead(QStringLiteral("\u2193 In"), 90.0, Qt::AlignRight));
    table->content()->addLayout(heads);
    table->content()->addWidget(tableRow(QStringLiteral("Safari"), QStringLiteral("www.example.com:443"),
                                         QStringLiteral("12.4 KB/s"), false));
    table->content()->addWidget(tableRow(QStringLiteral("Mail"), QStringLiteral("imap.example.net:993"),
                                         QStringLiteral("1.2 KB/s"), true));
    table->content()->addWidget(tableRow(QStringLiteral("mDNSResponder"), QStringLiteral("224.0.0.251:5353"),
                                         QStringLiteral("0 bytes/s"), false));
    column->addWidget(table);

    // Both pending-block labels, in a wide and a narrow place.
    column->addWidget(caption(QStringLiteral("PendingBlockLabel: full and compact, wide and at 230 points")));
    auto* pending = new QHBoxLayout;
    pending->setSpacing(cvPx(24));
    auto* wide = new QVBoxLayout;
    wide->setSpacing(cvPx(8));
    // The true argument selects the compact form of the label.
    wide->addWidget(new PendingBlockLabel);
    wide->addWidget(new PendingBlockLabel(true));
    wide->addStretch(1);
    pending->addLayout(wide, 1);
    auto* narrow = new CVPanel(14, 10);
    // The second pair is set in a panel fixed at 230 points wide to show how the labels wrap.
    narrow->setFixedWidth(cvPx(230));
    narrow->content()->setSpacing(cvPx(8));
    narrow->content()->addWidget(new PendingBlockLabel);
    narrow->content()->addWidget(new PendingBlockLabel(true));
    pending->addWidget(narrow, 0, Qt::AlignTop);
    column->addLayout(pending);
    return sheet;
}

// A stand-in application icon, so the About picture shows the icon's place
// and shadow.
QIcon standInIcon()
{
    // Draws a 256-pixel rounded square with a vertical gradient, inset by 16 pixels and with a
    // corner radius of 52, on a transparent background.
    QPixmap pixmap(256, 256);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 256);
    g.setColorAt(0, QColor(0x6f, 0xd3, 0xe0));
    g.setColorAt(1, QColor(0x1d, 0x4f, 0x6b));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(16, 16, 224, 224), 52, 52);
    return QIcon(pixmap);
}

} // namespace

TEST(WidgetPictures, SharedWidgetsInTwoThemesAtTwoZooms)
{
    installProduct();
    // Snapshot mode is on only for this loop and is switched off again afterwards.
    VellRender::setSnapshotMode(true);
    for (const QString& theme : themes) {
        CRVNThemes::setCurrentID(theme);
        for (int percent : {100, 200}) {
            // The scope sets the page zoom for this pass of the loop only, so each picture is laid
            // out at its own zoom.
            CVZoom::Scope zoom(percent / 100.0);
            // The root builds the sheet through the factory, inside the theme that is current now.
            auto root = std::make_unique<CRVNThemeRoot>([] { return widgetSheet(); });
            // 9 × percent + 100 × percent / 100 works out to 10 × percent: 1000 at 100 % and 2000
            // at 200 %.
            const QImage image = VellRender::picture(root.get(), 9 * percent + 100 * percent / 100);
            // The sheet's height must grow with the zoom; at 200 % it must be taller than 1200.
            EXPECT_GT(image.height(), 6 * percent);
            save(image, QStringLiteral("widgets-%1-%2.png").arg(theme).arg(percent));
        }
    }
    VellRender::setSnapshotMode(false);
}

TEST(WidgetPictures, HelpViewerOnTheLookPageAndOnASearchWithNoResult)
{
    installProduct();
    for (const QString& theme : themes) {
        CRVNThemes::setCurrentID(theme);
        for (int percent : {100, 200}) {
            // No zoom scope is used here; 200 % is drawn only through the device pixel ratio
            // passed to renderAt.
            auto look = std::make_unique<CRVNThemeRoot>([] { return new CRVNHelpViewer(QStringLiteral("look")); });
            save(renderAt(look.get(), QSize(860, 600), percent / 100.0),
                 QStringLiteral("help-look-%1-%2.png").arg(theme).arg(percent));
            auto* viewer = look->findChild<CRVNHelpViewer*>();
            ASSERT_TRUE(viewer);
            // The viewer must still show the page it was opened on after layout and painting.
            EXPECT_EQ(viewer->shownID(), "look");

            auto nothing = std::make_unique<CRVNThemeRoot>([] {
                return new CRVNHelpViewer(QStringLiteral("rules-how"));
            });
            nothing->findChild<CRVNHelpViewer*>()->searchField()->setText(
                QStringLiteral("Firewall  \u00FCberwachung on the <b>WAN</b> side"));
            save(renderAt(nothing.get(), QSize(860, 600), percent / 100.0),
                 QStringLiteral("help-nothing-%1-%2.png").arg(theme).arg(percent));
            EXPECT_TRUE(nothing->findChild<CRVNHelpViewer*>()->resultIDs().isEmpty());
        }
    }
}

TEST(WidgetPictures, AboutBox)
{
    installProduct();
    // The application's window icon is saved and put back after the loop, so later tests see the
    // icon they started with.
    const QIcon saved = QApplication::windowIcon();
    QApplication::setWindowIcon(standInIcon());
    for (const QString& theme : themes) {
        CRVNThemes::setCurrentID(theme);
        for (int percent : {100, 200}) {
            auto about = std::make_unique<CRVNThemeRoot>([] { return new CRVNAboutView; });
            save(renderAt(about.get(), QSize(440, 380), percent / 100.0),
                 QStringLiteral("about-%1-%2.png").arg(theme).arg(percent));
        }
    }
    QApplication::setWindowIcon(saved);
}
