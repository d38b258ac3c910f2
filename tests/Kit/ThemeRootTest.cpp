/*
 * Tests for CRVNThemeRoot and the theme menu. The root calls its builder once at the start, and
 * again after RefreshScheduler::flushAll whenever the stored theme id has changed. The old content
 * widget is then destroyed and a fresh one starts empty. Several changes before a flush give one
 * rebuild, and rewriting the id in effect gives none. The menu has one checkable item per theme
 * and checks the one whose data equals the stored id.
 */
#include "Kit/ThemeRoot.h"
#include "Kit/Refresh.h"
#include "Kit/SearchField.h"
#include "Platform/Settings.h"

#include <QMenu>
#include <QPointer>
#include <gtest/gtest.h>

TEST(ThemeRoot, ThemeChangeRebuildsTheContentWithFreshState)
{
    // Clears any stored theme so the root starts at the default id.
    Settings::shared().remove(CRVNThemes::key);
    int builds = 0;
    CRVNThemeRoot root([&] {
        ++builds;
        return new CVSearchField("Search");
    });
    EXPECT_EQ(root.themeID(), CRVNThemes::defaultID());
    QPointer<CVSearchField> first = qobject_cast<CVSearchField*>(root.content());
    ASSERT_TRUE(first);
    first->setText("typed");
    EXPECT_EQ(root.palette().color(QPalette::Window), CRVNThemes::current().bg.color());

    // Writing the id that is already in effect keeps everything.
    CRVNThemes::setCurrentID(CRVNThemes::defaultID());
    RefreshScheduler::flushAll();
    EXPECT_EQ(builds, 1);

    // Two writes before one flush are expected to give a single rebuild.
    CRVNThemes::setCurrentID("rose-gold");
    CRVNThemes::setCurrentID("midnight-black");
    RefreshScheduler::flushAll();
    EXPECT_EQ(builds, 2);
    // The QPointer goes null once the first content widget is deleted.
    EXPECT_FALSE(first);
    auto* second = qobject_cast<CVSearchField*>(root.content());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text(), "");
    EXPECT_EQ(root.themeID(), "midnight-black");
    EXPECT_EQ(root.palette().color(QPalette::Window), CRVNThemes::named("midnight-black").bg.color());

    // An id that names no theme is still a new identity.
    CRVNThemes::setCurrentID("gone-theme");
    RefreshScheduler::flushAll();
    EXPECT_EQ(builds, 3);
}

TEST(ThemeRoot, ThemeMenuMarksTheStoredId)
{
    Settings::shared().remove(CRVNThemes::key);
    QWidget window;
    QMenu* menu = CRVNThemeCommands::makeMenu(&window);
    EXPECT_EQ(menu->title(), "Theme");
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), CRVNThemes::all().size());
    const auto marked = [&] {
        QStringList ids;
        for (QAction* item : items) {
            if (item->isChecked())
                ids << item->data().toString();
        }
        return ids;
    };
    EXPECT_EQ(items[0]->text(), "Cobalt Gunmetal");
    EXPECT_EQ(marked(), QStringList({CRVNThemes::defaultID()}));

    items[3]->trigger();
    EXPECT_EQ(CRVNThemes::currentID(), "lavender-pearl");
    EXPECT_EQ(marked(), QStringList({"lavender-pearl"}));

    // A stored id that matches no theme leaves every item unchecked, and triggering an item marks
    // it again.
    CRVNThemes::setCurrentID("not-a-theme");
    EXPECT_TRUE(marked().isEmpty());
    items[1]->trigger();
    EXPECT_EQ(marked(), QStringList({"candy-red-titanium"}));
}
