#include "Kit/About.h"
#include "Base/Opener.h"
#include "Kit/Kit.h"
#include "Kit/KitHost.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Fixture shared by every About test; it keeps the saved bundle lookup so each test can replace it
// freely.
class About : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before install so TearDown can put back whatever lookup the rest of the suite
        // relies on.
        saved_ = CRVNKitHost::bundleValue;
        // Installs with no help topics and no extra themes, so titles such as "About Test App" are
        // predictable.
        CRVNKit::install(QStringLiteral("Test App"), {}, {});
    }
    void TearDown() override
    {
        CRVNKitHost::bundleValue = saved_;
        CRVNAbout::setExtraLines({});
        // Hidden, not deleted: the same window is expected to come back on the next show.
        if (QWidget* w = CRVNAbout::window())
            w->hide();
    }
    // Only the short version and build keys answer; any other key gets an invalid QVariant. Both
    // values are captured by copy, so the lambda stays usable after this call returns.
    void answer(QVariant shortVersion, QVariant build)
    {
        CRVNKitHost::bundleValue = [=](const QString& key) {
            if (key == u"CFBundleShortVersionString")
                return shortVersion;
            if (key == u"CFBundleVersion")
                return build;
            return QVariant();
        };
    }
    std::function<QVariant(const QString&)> saved_;
};

// Fails the test for any label not set to plain text, so no label under w can render markup taken
// from the given texts.
QStringList labelTexts(const QWidget* w)
{
    QStringList out;
    for (const QLabel* l : w->findChildren<QLabel*>()) {
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        out.append(l->text());
    }
    return out;
}

} // namespace

// A missing short version falls back to "1.0", and a missing build drops the parenthesised part,
// so "2.1" with no build gives "Version 2.1".
TEST_F(About, VersionFromTheBundleValues)
{
    const struct {
        QVariant shortVersion;
        QVariant build;
        const char* text;
    } cases[] = {
        {QStringLiteral("2.1"), QStringLiteral("57"), "Version 2.1 (57)"},
        {QStringLiteral("2.1"), QVariant(), "Version 2.1"},
        {QVariant(), QStringLiteral("57"), "Version 1.0 (57)"},
        {QVariant(), QVariant(), "Version 1.0"},
        // A number is not a text: it counts as missing.
        {QVariant(2.1), QVariant(57), "Version 1.0"},
    };
    for (const auto& c : cases) {
        // Each pass replaces the previous lookup; version() must read the lookup at call time for
        // each row to see its own values.
        answer(c.shortVersion, c.build);
        EXPECT_EQ(CRVNAbout::version(), c.text);
    }
}

TEST_F(About, VersionComesFromTheBuildByDefault)
{
    // With the fixture's saved lookup left in place, the line must start with the real bundle
    // short version, and that value must exist.
    EXPECT_TRUE(CRVNAbout::version().startsWith(
        "Version " + CRVNKitHost::applicationValue("CFBundleShortVersionString").toString()));
    EXPECT_TRUE(CRVNKitHost::applicationValue("CFBundleShortVersionString").isValid());
}

TEST_F(About, FixedLines)
{
    EXPECT_EQ(CRVNAbout::creditLine, "by Corvane (CRVN)");
    EXPECT_EQ(CRVNAbout::copyrightLine(), QStringLiteral("\u00A9 %1 Corvane (CRVN)").arg(QDate::currentDate().year()));
}

TEST_F(About, ViewShowsNameVersionLinesAndCredit)
{
    answer(QStringLiteral("2.1"), QStringLiteral("57"));
    // Markup in an extra line must come through as literal text; labelTexts also checks that each
    // label is plain text.
    CRVNAbout::setExtraLines({QStringLiteral("First <b>line</b>"), QStringLiteral("Second line")});
    CRVNAboutView view;
    EXPECT_EQ(labelTexts(&view), QStringList({"Test App", "Version 2.1 (57)", "First <b>line</b>", "Second line",
                                              "by Corvane (CRVN)", CRVNAbout::copyrightLine()}));
    EXPECT_GE(view.minimumWidth(), 400);
    EXPECT_GE(view.minimumHeight(), 340);
}

TEST_F(About, OneWindowWhereTheUserLeftIt)
{
    CRVNAbout::show();
    QWidget* window = CRVNAbout::window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "About Test App");
    EXPECT_EQ(window->size(), QSize(440, 380));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    window->move(60, 70);
    window->close();

    CRVNKit::install(QStringLiteral("Renamed"), {}, {});
    CRVNAbout::show();
    // Flushes deleteLater requests so a view replaced by the second show is really gone before the
    // children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CRVNAbout::window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), QPoint(60, 70));
    EXPECT_EQ(window->windowTitle(), "About Renamed");
    // Exactly one view must remain, so each show has to dispose of the view it replaces rather
    // than stack another.
    EXPECT_EQ(window->findChildren<CRVNAboutView*>().size(), 1);
    // Counts top-level widgets titled "About ..." to prove that the second show made no second
    // window.
    int abouts = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        abouts += w->windowTitle().startsWith("About ") ? 1 : 0;
    EXPECT_EQ(abouts, 1);
}

TEST_F(About, ApplicationMenuItems)
{
    CRVNKit::install(QStringLiteral("R&D"), {}, {});
    QWidget host;
    QMenu* menu = CRVNAppMenuCommands::makeMenu(&host);
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* about = menu->actions()[0];
    QAction* website = menu->actions()[1];
    // An ampersand in the app name is doubled in the menu text so it is not read as a mnemonic;
    // the window title below keeps the single ampersand.
    EXPECT_EQ(about->text(), "About R&&D");
    EXPECT_EQ(about->menuRole(), QAction::AboutRole);
    EXPECT_EQ(website->text(), "Corvane Website");
    EXPECT_TRUE(about->shortcuts().isEmpty());
    EXPECT_TRUE(website->shortcuts().isEmpty());

    QList<QUrl> opened;
    const Opener::Hook saved = Opener::open;
    // Opener::open is swapped for a recorder so the website item opens nothing; it is put back
    // straight after the trigger.
    Opener::open = [&](const QUrl& u) {
        opened.append(u);
        return true;
    };
    website->trigger();
    Opener::open = saved;
    EXPECT_EQ(opened, QList<QUrl>({CRVNKitHost::creditURL()}));

    // Triggering the about item must create and show the window under the name installed in this
    // test.
    about->trigger();
    ASSERT_TRUE(CRVNAbout::window());
    EXPECT_EQ(CRVNAbout::window()->windowTitle(), "About R&D");
}
