/*
 * Tests the help system: CRVNHelpMarkup's line parsing, how CRVNHelp merges the application's
 * topics with the kit's look and about pages, search folding and ranking, the choice of page to
 * show, the single help window with a fresh viewer each time, its saved frame, plain-text
 * rendering and the Help menu made by CRVNHelpCommands. The fixture installs the small book under
 * "Test App" and sets CRVNHelp::opener back to showWindow before and after each test, since
 * several tests swap it for a recorder to see which page show asked for.
 */
#include "Kit/Help.h"
#include "Base/Opener.h"
#include "Kit/HelpCommands.h"
#include "Kit/HelpViewer.h"
#include "Kit/Kit.h"
#include "Kit/KitHost.h"
#include "Kit/KitWindow.h"
#include "Kit/SearchField.h"
#include "Kit/ThemeRoot.h"
#include "Platform/Settings.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Kind = CRVNHelpBlock::Kind;

// Builds a topic from UTF-8 literals so accented titles and bodies compare as real characters.
CRVNHelpTopic topic(const char* id, const char* title, const char* body = "", QStringList keywords = {})
{
    return {QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(body), keywords};
}

// A small book: ids in order a, b, c, then the kit's look and about.
QList<CRVNHelpTopic> book()
{
    // Bodies are chosen for the search cases: "outgoing" is in b's title and a's body, "ip" only
    // inside "description", and c has accented words to fold.
    return {
        topic("a", "Getting started", "The description of the screen.\nBlock outgoing rules wait.", {"intro"}),
        topic("b", "Outgoing traffic", "How to block it once the update arrives."),
        topic("c", "Caf\u00E9 menu", "Cr\u00E8me br\u00FBl\u00E9e and other desserts.", {"food"}),
    };
}

// Reduces pages to their ids so results compare as short lists.
QStringList ids(const QList<CRVNHelpTopic>& pages)
{
    QStringList out;
    for (const CRVNHelpTopic& p : pages)
        out.append(p.id);
    return out;
}

// Every test starts from the small book and the production opener.
class Help : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installing resets the topics to the small book, undoing any setTopics a previous test
        // made.
        CRVNKit::install(QStringLiteral("Test App"), book(), {});
        CRVNHelp::opener = CRVNHelp::showWindow;
    }
    void TearDown() override
    {
        // Hidden rather than deleted, so later tests reuse the same window.
        if (QWidget* w = CRVNHelp::window())
            w->hide();
        CRVNHelp::opener = CRVNHelp::showWindow;
    }
};

QStringList texts(const QList<QLabel*>& labels)
{
    QStringList out;
    for (const QLabel* l : labels)
        out.append(l->text());
    return out;
}

} // namespace

// Each line is classified on its own: a heading needs "## " followed by text, a bullet needs the
// bullet sign and a space, and blank lines vanish. Leading and trailing horizontal space,
// including no-break and em spaces, is trimmed, so a bare "##" stays a paragraph, as do "#" and
// "###".
TEST(HelpMarkup, LinesBecomeBlocks)
{
    const struct {
        const char* body;
        QList<CRVNHelpBlock> blocks;
    } cases[] = {
        {"", {}},
        {"\n  \n\t\n\u00A0\u2003\n", {}},
        {"  ## Themes  ", {{Kind::heading, "Themes"}}},
        {"##Themes", {{Kind::paragraph, "##Themes"}}},
        {"## ", {{Kind::paragraph, "##"}}},
        {"\u2022 one\n\u2022two", {{Kind::bullet, "one"}, {Kind::paragraph, "\u2022two"}}},
        {"\u00A0plain text\u00A0", {{Kind::paragraph, "plain text"}}},
        // A carriage return is not horizontal space: it stays in the text.
        {"first\r\n## second\r\n", {{Kind::paragraph, "first\r"}, {Kind::heading, "second\r"}}},
        {"# one\n### three", {{Kind::paragraph, "# one"}, {Kind::paragraph, "### three"}}},
        {"<b>not bold</b>", {{Kind::paragraph, "<b>not bold</b>"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRVNHelpMarkup::parse(QString::fromUtf8(c.body)), c.blocks) << c.body;
}

TEST_F(Help, KitPagesComeLastUnlessTheApplicationHasThem)
{
    // With no clash the kit's look and about pages follow the app's topics in book order.
    EXPECT_EQ(ids(CRVNHelp::allTopics()), QStringList({"a", "b", "c", "look", "about"}));

    const CRVNHelpTopic ownAbout = topic("about", "About us");
    CRVNHelp::setTopics({ownAbout, topic("a", "A")});
    // The app's own "about" replaces the kit page and stays where the app put it, first; only
    // "look" is appended.
    EXPECT_EQ(ids(CRVNHelp::allTopics()), QStringList({"about", "a", "look"}));
    ASSERT_FALSE(CRVNHelp::allTopics().isEmpty());
    EXPECT_EQ(CRVNHelp::allTopics().first(), ownAbout);

    CRVNHelp::setTopics({topic("look", "Own look"), topic("about", "About us")});
    EXPECT_EQ(ids(CRVNHelp::allTopics()), QStringList({"look", "about"}));

    CRVNHelp::setTopics({});
    // An empty book still gets both kit pages.
    EXPECT_EQ(ids(CRVNHelp::allTopics()), QStringList({"look", "about"}));
}

TEST_F(Help, BuiltInPages)
{
    const CRVNHelpTopic look = CRVNHelp::lookTopic();
    EXPECT_EQ(look.title, "Themes and interface zoom");
    EXPECT_EQ(look.keywords,
              QStringList({"color", "colour", "theme", "zoom", "bigger", "smaller", "text size", "font size", "dark"}));
    const QList<CRVNHelpBlock> blocks = CRVNHelpMarkup::parse(look.body);
    // The look body parses into seven blocks; the one at index 3 introduces the zoom range and the
    // next two give the menu paths.
    ASSERT_EQ(blocks.size(), 7);
    EXPECT_EQ(blocks[0], (CRVNHelpBlock{Kind::heading, "Themes"}));
    EXPECT_EQ(blocks[3].text, "Make everything bigger or smaller, from 85% to 200%:");
    // The zoom keys as this platform writes them; the minus sign is U+2212.
    EXPECT_EQ(blocks[4].text, QStringLiteral("View \u2192 Zoom In (Ctrl++) and Zoom Out (Ctrl+\u2212)"));
    EXPECT_EQ(blocks[5].text, QStringLiteral("View \u2192 Actual Size (Ctrl+0)"));

    const CRVNHelpTopic about = CRVNHelp::aboutTopic();
    EXPECT_EQ(about.title, "About Corvane (CRVN)");
    EXPECT_EQ(about.keywords, QStringList({"crvn", "support", "contact", "website", "corvane", "credits"}));
    // The about body is built from the installed app name, so reinstalling as "Other" changes it.
    EXPECT_EQ(about.body, "Test App is made by Corvane (CRVN).\n\nWebsite, updates and support: " +
                              CRVNKitHost::creditURL().toString());
    CRVNKit::install(QStringLiteral("Other"), {}, {});
    EXPECT_TRUE(CRVNHelp::aboutTopic().body.startsWith("Other is made by"));
}

// The query is split on any whitespace, and each word must occur, with case and diacritics folded,
// in the title, body or keywords; "food" finds c only through its keyword, and "intro started"
// finds a through a keyword plus its title.
TEST_F(Help, SearchFoldsCaseAndDiacriticsAndRanksTitlesFirst)
{
    const struct {
        const char* query;
        QStringList found;
    } cases[] = {
        // No words: the whole book, in its order.
        {"", {"a", "b", "c", "look", "about"}},
        {"   ", {"a", "b", "c", "look", "about"}},
        {"\t\n \u00A0\u2003", {"a", "b", "c", "look", "about"}},
        {"OUTGOING", {"b", "a"}},
        {"outgoing", {"b", "a"}},
        // Both words anywhere; a page with either word in its title first.
        {"block outgoing", {"b", "a"}},
        {"outgoing  block", {"b", "a"}},
        // Plain substrings, not whole words: "ip" inside "description".
        {"ip", {"a"}},
        {"cafe", {"c"}},
        {"CR\u00C8ME brulee", {"c"}},
        {"CAF\u00C9", {"c"}},
        {"food", {"c"}},
        {"intro started", {"a"}},
        {"nothing-like-this", {}},
        {"\"quoted\"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(CRVNHelp::search(QString::fromUtf8(c.query))), c.found) << c.query;

    // A title hit beats book order: "b" has "outgoing" in its title, "a" only
    // in its body, though "a" comes first in the book.
    CRVNHelp::setTopics({topic("first", "Rules", "block outgoing here"), topic("second", "Block list", "outgoing")});
    EXPECT_EQ(ids(CRVNHelp::search("block outgoing")), QStringList({"second", "first"}));
}

// The rule traced by the rows: a selected id wins when it names a page, even one the query hides;
// otherwise an initial id that names a page; otherwise the first search result; otherwise no page.
TEST_F(Help, PageChoice)
{
    const struct {
        const char* query;
        std::optional<QString> selected;
        std::optional<QString> initial;
        std::optional<QString> shown;
    } cases[] = {
        {"", std::nullopt, std::nullopt, "a"},
        {"", std::nullopt, "c", "c"},
        {"", "b", "c", "b"},
        // A clicked page stays while the query hides it from the results.
        {"cafe", "b", std::nullopt, "b"},
        {"cafe", std::nullopt, "a", "a"},
        // An id no page has: the first result.
        {"", std::nullopt, "nope", "a"},
        {"cafe", "nope", std::nullopt, "c"},
        {"outgoing", std::nullopt, std::nullopt, "b"},
        // No result and nothing asked for: no page.
        {"zzz", std::nullopt, std::nullopt, std::nullopt},
        {"zzz", std::nullopt, "nope", std::nullopt},
        {"zzz", std::nullopt, "look", "look"},
    };
    for (const auto& c : cases) {
        // For example, "zzz" finds nothing, yet an initial "look" still names a page and is shown.
        const auto page = CRVNHelp::pageShown(QString::fromUtf8(c.query), c.selected, c.initial);
        EXPECT_EQ(page ? std::optional<QString>(page->id) : std::nullopt, c.shown) << c.query;
    }
}

TEST_F(Help, ShowCallsTheOpener)
{
    QList<std::optional<QString>> calls;
    // show passes its optional page id straight to the opener, nullopt when none is given.
    CRVNHelp::opener = [&](const std::optional<QString>& t) { calls.append(t); };
    CRVNHelp::show();
    CRVNHelp::show(QStringLiteral("b"));
    EXPECT_EQ(calls, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("b")}));
}

TEST_F(Help, OneWindowFreshViewerEachTime)
{
    CRVNHelp::show(QStringLiteral("c"));
    QWidget* window = CRVNHelp::window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Test App Help");
    auto* viewer = window->findChild<CRVNHelpViewer*>();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->shownID(), "c");
    viewer->searchField()->setText(QStringLiteral("outgoing"));
    // Typing into the field reruns the search and refills the result list, ranked with b first for
    // its title.
    EXPECT_EQ(viewer->resultIDs(), QStringList({"b", "a"}));
    // The page asked for stays until a row is clicked.
    EXPECT_EQ(viewer->shownID(), "c");
    viewer->select(QStringLiteral("a"));
    EXPECT_EQ(viewer->shownID(), "a");

    // Reinstalling renames the app; the next show must retitle the same window and replace its
    // viewer, which starts with an empty query on the page asked for.
    CRVNKit::install(QStringLiteral("Renamed"), book(), {});
    CRVNHelp::show(QStringLiteral("b"));
    // Flushes deleteLater requests so the replaced viewer is gone before the viewers are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CRVNHelp::window(), window);
    EXPECT_EQ(window->windowTitle(), "Renamed Help");
    const QList<CRVNHelpViewer*> viewers = window->findChildren<CRVNHelpViewer*>();
    ASSERT_EQ(viewers.size(), 1);
    EXPECT_EQ(viewers[0]->shownID(), "b");
    EXPECT_EQ(viewers[0]->query(), "");
    int helpWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        helpWindows += w->windowTitle().endsWith(" Help") ? 1 : 0;
    EXPECT_EQ(helpWindows, 1);

    // Without a page id, the fresh viewer shows the first page of the book.
    CRVNHelp::show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChild<CRVNHelpViewer*>()->shownID(), "a");
}

TEST_F(Help, WindowKeepsItsFrameAcrossUses)
{
    CRVNHelp::show();
    QWidget* window = CRVNHelp::window();
    window->setGeometry(140, 120, 900, 640);
    window->close();
    EXPECT_FALSE(window->isVisible());
    // Closing stores the frame under the autosave name in the shared settings, where a later
    // window can read it.
    EXPECT_TRUE(Settings::shared().value(CRVNHelp::windowAutosaveName).toString().size() > 0);
    CRVNHelp::show(QStringLiteral("b"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), QRect(140, 120, 900, 640));

    // A new window (the next launch) takes the kept frame.
    CVKitWindow next(CRVNHelp::windowAutosaveName);
    // restoreFrame reports whether a stored frame was found; only its size is compared here.
    ASSERT_TRUE(next.restoreFrame());
    EXPECT_EQ(next.geometry().size(), QSize(900, 640));
}

TEST_F(Help, ViewerShowsOutsideTextAsPlainText)
{
    // The title, heading, bullet and paragraph each carry markup that must come through as literal
    // text.
    CRVNHelp::setTopics({topic("x", "<b>Tags</b> & more", "## <i>head</i>\n\u2022 <a href='x'>link</a>\n<u>para</u>")});
    CRVNHelpViewer viewer(QStringLiteral("x"));
    const QList<QLabel*> labels = viewer.findChildren<QLabel*>();
    for (const QLabel* l : labels)
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
    const QStringList shown = texts(labels);
    for (const char* t : {"<b>Tags</b> & more", "<i>head</i>", "<a href='x'>link</a>", "<u>para</u>"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(t))) << t;

    // The query is echoed exactly as typed, between straight quotes.
    viewer.searchField()->setText(QStringLiteral("  <b>Nope</b>  "));
    // Nothing matches, so the result list is empty and a message echoing the query is shown.
    EXPECT_TRUE(viewer.resultIDs().isEmpty());
    EXPECT_TRUE(texts(viewer.findChildren<QLabel*>()).contains("Nothing found for \"  <b>Nope</b>  \"."));
    // The page panel keeps the page asked for.
    EXPECT_EQ(viewer.shownID(), "x");
}

TEST_F(Help, BlocksRenderOneViewPerLine)
{
    // blocks turns a body into one widget per parsed block, so a body of blank lines gives none.
    EXPECT_TRUE(CRVNHelpViewer::blocks("\n   \n").isEmpty());
    const QList<QWidget*> views = CRVNHelpViewer::blocks("## Head\n\n\u2022 item\npara");
    ASSERT_EQ(views.size(), 3);
    EXPECT_EQ(qobject_cast<QLabel*>(views[0])->text(), "Head");
    // A bullet comes as a container holding a label for its text, while heading and paragraph are
    // labels themselves.
    EXPECT_TRUE(texts(views[1]->findChildren<QLabel*>()).contains("item"));
    EXPECT_EQ(qobject_cast<QLabel*>(views[2])->text(), "para");
    // The returned widgets have no parent here, so the test deletes them.
    qDeleteAll(views);
}

TEST_F(Help, HelpMenu)
{
    CRVNKit::install(QStringLiteral("R&D App"), book(), {});
    QList<std::optional<QString>> calls;
    CRVNHelp::opener = [&](const std::optional<QString>& t) { calls.append(t); };
    QWidget host;
    QMenu* menu = CRVNHelpCommands::makeMenu(&host);
    QStringList titles;
    for (const QAction* a : menu->actions())
        titles.append(a->isSeparator() ? QStringLiteral("---") : a->text());
    // Order: the help item, a separator, each page of allTopics, another separator, then the
    // website item; the ampersand in the app name is doubled in the help item's text.
    EXPECT_EQ(titles, QStringList({"R&&D App Help", "---", "Getting started", "Outgoing traffic", "Caf\u00E9 menu",
                                   "Themes and interface zoom", "About Corvane (CRVN)", "---", "Corvane Website"}));

    ASSERT_FALSE(menu->actions().isEmpty());
    QAction* help = menu->actions().first();
    // Only the first item carries shortcuts: Ctrl+? first, with F1 among them.
    ASSERT_FALSE(help->shortcuts().isEmpty());
    EXPECT_EQ(help->shortcuts().first(), QKeySequence(Qt::CTRL | Qt::Key_Question));
    EXPECT_TRUE(help->shortcuts().contains(QKeySequence(Qt::Key_F1)));
    for (QAction* a : menu->actions().mid(1))
        EXPECT_TRUE(a->shortcuts().isEmpty()) << a->text().toStdString();

    help->trigger();
    // Index 3 is the second page, after the help item and separator, so it asks the opener for
    // "b".
    menu->actions()[3]->trigger();
    EXPECT_EQ(calls, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("b")}));

    QList<QUrl> opened;
    const Opener::Hook saved = Opener::open;
    Opener::open = [&](const QUrl& u) {
        opened.append(u);
        return true;
    };
    ASSERT_FALSE(menu->actions().isEmpty());
    // The last item is the website item, which must open the credit URL through Opener::open.
    menu->actions().last()->trigger();
    Opener::open = saved;
    EXPECT_EQ(opened, QList<QUrl>({CRVNKitHost::creditURL()}));

    // The shortcut reaches the item from any window of the application.
    host.addAction(help);
    host.show();
    QApplication::setActiveWindow(&host);
    QTest::keyClick(&host, Qt::Key_Question, Qt::ControlModifier);
    QTest::keyClick(&host, Qt::Key_F1);
    EXPECT_EQ(calls.size(), 4);
}
