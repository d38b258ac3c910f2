/*
 * Drives the Security screen through the model's security check: before any check, with all-good
 * and mixed readings, while a check is held open, and through its item buttons and report export.
 * Each test builds the view, feeds a result through the fixture's check, then reads the ring,
 * headline, cards and buttons through the view's accessors. Several tests also save pictures at a
 * fixed width. The last test builds three screens inside a 200 % zoom scope and checks that their
 * pictures grow with it.
 */
#include "ManagementFixture.h"

#include "Kit/ChromeButton.h"
#include "Kit/Controls.h"
#include "Kit/Zoom.h"
#include "Look/RingGauge.h"
#include "Look/VellColors.h"
#include "Screens/FirewallView.h"
#include "Screens/SecurityTexts.h"
#include "Screens/SecurityView.h"
#include "Screens/SettingsView.h"
#include "Security/SecurityCheck.h"
#include "Store/Fmt.h"

#include <QLabel>
#include <QSemaphore>

namespace {

class SecurityViewTest : public ManagementTest {
protected:
    // Flushes pending refreshes after construction, so anything scheduled while building has run
    // before assertions read the view.
    std::unique_ptr<SecurityView> view()
    {
        auto v = std::make_unique<SecurityView>(model);
        RefreshScheduler::flushAll();
        return v;
    }
    // Linear scan over the cards by item id. It returns null when no card matches, which callers
    // guard with ASSERT_TRUE before using the result.
    static const SecurityCard* card(const SecurityView& v, const QString& id)
    {
        for (const SecurityCard* c : v.cards()) {
            if (c->item().id == id)
                return c;
        }
        return nullptr;
    }
    // Compares colours through the label's palette, which is where the advice's dim or warning
    // colour is set.
    static QColor textColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }
};

TEST_F(SecurityViewTest, BeforeTheFirstCheck)
{
    VellRender::setSnapshotMode(true);
    auto v = view();
    EXPECT_EQ(v->ring()->label(), QString::fromUtf8("\u2013"));
    EXPECT_EQ(v->ring()->value(), 0);
    EXPECT_EQ(v->ring()->sublabel(), "LOOK GOOD");
    EXPECT_EQ(v->headline()->text(), QString::fromUtf8("Checking your Mac\u2026"));
    EXPECT_TRUE(v->cards().isEmpty());
    EXPECT_TRUE(v->checkedLabel()->isHidden());
    EXPECT_EQ(v->recheckButton()->text(), "Check Again");
    EXPECT_TRUE(v->recheckButton()->isEnabled());
    EXPECT_FALSE(v->footer()->isHidden());
    savePicture(v.get(), 1000, "security-before-check.png");
}

TEST_F(SecurityViewTest, AllGoodInputs)
{
    VellRender::setSnapshotMode(true);
    auto v = view();
    check(SecurityCheck::evaluate(goodInputs()));
    EXPECT_EQ(v->ring()->label(), "8/8");
    EXPECT_EQ(v->ring()->value(), 1);
    EXPECT_EQ(v->headline()->text(), "Your Mac's built-in protections look good.");
    // The ring counts eight items while nine cards are shown.
    ASSERT_EQ(v->cards().size(), 9);
    EXPECT_EQ(v->cards()[2]->item().id, "blockall"); // informational, still a card
    EXPECT_FALSE(v->checkedLabel()->isHidden());
    EXPECT_EQ(v->checkedLabel()->text(), "Checked " + Fmt::time(*model.securityChecked()));
    const SecurityCard* firewall = card(*v, "firewall");
    ASSERT_TRUE(firewall);
    EXPECT_EQ(firewall->pill()->text(), "ON");
    EXPECT_EQ(firewall->badge()->status(), CheckStatus::good);
    EXPECT_EQ(firewall->advice()->text(), "What to do: " + firewall->item().advice);
    EXPECT_EQ(textColor(firewall->advice()), VellColors().dim());
    EXPECT_EQ(firewall->button()->text(), firewall->item().buttonTitle);
    savePicture(v.get(), 1000, "security-all-good.png");
}

TEST_F(SecurityViewTest, MixedInputsShowTheBadItemsNextStepInOrange)
{
    VellRender::setSnapshotMode(true);
    auto v = view();
    check(SecurityCheck::evaluate(mixedInputs()));
    // Five of eight good leaves three, the number the headline gives as settings worth a look.
    EXPECT_EQ(v->ring()->label(), "5/8");
    EXPECT_EQ(v->headline()->text(), "3 settings worth a look.");
    const SecurityCard* fileVault = card(*v, "filevault");
    ASSERT_TRUE(fileVault);
    EXPECT_EQ(fileVault->item().status, CheckStatus::bad);
    EXPECT_EQ(fileVault->badge()->status(), CheckStatus::bad);
    EXPECT_EQ(fileVault->pill()->color(), VellColors::status(CheckStatus::bad));
    EXPECT_EQ(fileVault->pill()->text(), fileVault->item().state.toUpper());
    // The bad item's badge and pill use the bad colour, but its next step is drawn in the warning
    // colour.
    EXPECT_EQ(textColor(fileVault->advice()), VellColors::status(CheckStatus::warning));
    EXPECT_TRUE(fileVault->advice()->text().startsWith("What to do: "));
    // "ⓘ" is in none of the program's fonts, so it is drawn as the kit's
    // symbol; the text itself stays whole for the accessibility tools.
    const SecurityCard* updates = card(*v, "updates");
    ASSERT_TRUE(updates);
    ASSERT_TRUE(updates->item().advice.contains(QChar(0x24D8)));
    EXPECT_EQ(updates->advice()->textFormat(), Qt::RichText);
    EXPECT_TRUE(updates->advice()->text().startsWith(
        QString::fromUtf8("What to do: System Settings \u2192 General \u2192 Software Update \u2192 Automatic "
                          "updates (the <img src=\"data:image/png;base64,")));
    EXPECT_FALSE(updates->advice()->text().contains(QChar(0x24D8)));
    EXPECT_EQ(updates->advice()->accessibleName(), "What to do: " + updates->item().advice);
    savePicture(v.get(), 1000, "security-mixed.png");

    // A second check with the same items updates the cards in place.
    const QList<SecurityCard*> before = v->cards();
    check(SecurityCheck::evaluate(goodInputs()));
    EXPECT_EQ(v->cards(), before);
    EXPECT_EQ(card(*v, "filevault")->badge()->status(), CheckStatus::good);
    EXPECT_EQ(v->headline()->text(), "Your Mac's built-in protections look good.");
}

TEST_F(SecurityViewTest, WhileACheckRunsThePreviousResultStays)
{
    auto v = view();
    check(SecurityCheck::evaluate(mixedInputs()));
    auto gate = std::make_shared<QSemaphore>();
    // Replaces the reader with one that counts its calls and then blocks on the semaphore, keeping
    // the check running until the test releases the gate. It captures the fixture's counter by
    // value.
    AppModel::securityReader = [gate, checks = checks] {
        ++*checks;
        gate->acquire();
        return AppModel::SecurityReading();
    };
    v->recheckButton()->click();
    RefreshScheduler::flushAll();
    // The running check is visible in the model while the mixed result is still on screen.
    EXPECT_TRUE(model.checkingSecurity());
    EXPECT_EQ(v->recheckButton()->text(), QString::fromUtf8("Checking\u2026"));
    EXPECT_FALSE(v->recheckButton()->isEnabled());
    EXPECT_TRUE(v->reportButton()->isEnabled());
    EXPECT_EQ(v->cards().size(), 9);
    EXPECT_EQ(v->headline()->text(), "3 settings worth a look.");
    v->recheckButton()->click(); // disabled: nothing happens
    gate->release();
    waitForCheck();
    // Two reader calls in all, so the click on the disabled button started no further check.
    EXPECT_EQ(checks->load(), 2);
    RefreshScheduler::flushAll();
    EXPECT_EQ(v->recheckButton()->text(), "Check Again");
    // The blank reading has replaced the mixed result, so the cards are gone and the headline is
    // back to its before-check text.
    EXPECT_TRUE(v->cards().isEmpty());
    EXPECT_EQ(v->headline()->text(), QString::fromUtf8("Checking your Mac\u2026"));
}

TEST_F(SecurityViewTest, ItemButtonsOpenTheirPanes)
{
    auto v = view();
    check(SecurityCheck::evaluate(mixedInputs()));
    const SecurityCard* sip = card(*v, "sip");
    ASSERT_TRUE(sip);
    QList<QUrl> tried;
    // Records each URL and reports failure, so the button goes through every URL the item lists
    // and then shows the fallback message naming the item.
    Opener::open = [&](const QUrl& url) {
        tried << url;
        return false;
    };
    sip->button()->click();
    EXPECT_EQ(tried, sip->item().urls);
    EXPECT_EQ(message(), QString::fromUtf8("macOS didn't open that settings pane. Open System Settings and look for "
                                           "\u201C%1\u201D.")
                             .arg(sip->item().title)
                             .toUtf8());

    // Clears the earlier failure message, so the later check for no message cannot be satisfied or
    // spoiled by the old one.
    model.setMessage(std::nullopt);
    Opener::open = [](const QUrl&) { return true; };
    card(*v, "filevault")->button()->click();
    EXPECT_EQ(message(), "<none>");
}

TEST_F(SecurityViewTest, ReportExportThroughTheSavePanel)
{
    auto v = view();
    check(SecurityCheck::evaluate(goodInputs()));
    const QString path = dir.filePath("report.txt");
    QString proposed;
    // Stands in for the save panel: it remembers the proposed file name and answers with a path in
    // the temporary folder.
    FilePanels::panels.save = [&](const QString& name, const QList<FilePanels::FileType>&) {
        proposed = name;
        return std::optional<QString>(path);
    };
    v->reportButton()->click();
    EXPECT_TRUE(proposed.startsWith("Mac Security Check "));
    EXPECT_EQ(message(), "Security Check report saved.");
    // The exported text must carry the same eight-of-eight count the ring showed for the good
    // inputs.
    EXPECT_TRUE(TestSupport::readFile(path).contains("8 of 8 settings look good"));
}

} // namespace

namespace {

// The three screens built at 200 %, as the zoom host builds them, with a
// check and an app list to show: everything grows together.
TEST_F(SecurityViewTest, AllThreeScreensAtTwiceTheSize)
{
    VellRender::setSnapshotMode(true);
    // Generic builder: the widget is made while a zoom scope of 2 is alive and is then marked as
    // scaled. The scope ends when the lambda returns, and ownership passes to the returned
    // pointer.
    const auto build = [](auto make) {
        const CVZoom::Scope zoom(2);
        QWidget* made = make();
        CVZoom::markScaled(made, 2);
        return std::unique_ptr<QWidget>(made);
    };
    auto security = build([&] { return new SecurityView(model); });
    auto firewall = build([&] { return new FirewallView(model); });
    auto settings = build([&] { return new SettingsView(model, monitor); });
    // The check and the app list arrive after all three views exist, so each view must update
    // itself to show them.
    check(SecurityCheck::evaluate(mixedInputs()), sampleApps());
    const QImage s = savePicture(security.get(), 2000, "security-mixed-200.png");
    const QImage f = savePicture(firewall.get(), 2000, "firewall-four-apps-200.png");
    const QImage g = savePicture(settings.get(), 2000, "settings-defaults-200.png");
    // Twice as tall as at 100 % give or take wrapping: nothing was left at 1×.
    EXPECT_GT(f.height(), 1400);
    EXPECT_GT(g.height(), 1800);
    EXPECT_GT(s.height(), 2400);
}

} // namespace
