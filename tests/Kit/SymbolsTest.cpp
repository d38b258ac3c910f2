/*
 * Checks the icon set against the product's sources and checks how its images are tinted. The
 * first test walks every .cpp and .h file under src and strips comments. It then collects each
 * quoted lowercase dotted literal, drops those that look like keys, identifiers or file names, and
 * requires Symbols::has for the rest, reporting each miss with its file.
 */
#include "Kit/Symbols.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Every dotted symbol name written in the product's sources (outside
// comments) must have an icon. Settings keys, bundle identifiers and file
// names look alike and are left out.
TEST(Symbols, EverySymbolNameInTheSourcesResolves)
{
    // A quoted lowercase name with at least one dot, as "xmark.circle.fill"; capture 1 is the name
    // without its quotes.
    const QRegularExpression literal(QStringLiteral("\"([a-z][a-z0-9]*(?:\\.[a-z0-9]+)+)\""));
    // DotMatchesEverything lets a block comment span lines, and the lazy .*? ends each one at its
    // first closing mark.
    const QRegularExpression comment(QStringLiteral("//[^\n]*|/\\*.*?\\*/"),
                                     QRegularExpression::DotMatchesEverythingOption);
    // A name is skipped when it starts with one of these prefixes or ends in one of these file
    // extensions, as "icons.json".
    const QRegularExpression notSymbol(
        QStringLiteral("^(pm|crvn|com|org|net|io)\\.|\\.(svg|ttf|png|txt|json|csv|sqlite|map|plist|desktop|md)$"));
    QStringList missing;
    int found = 0;
    QDirIterator it(TestSupport::sourcePath("src"), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The self-test's fixtures are host names, which look like symbol names.
        if (path.contains(QStringLiteral("/src/SelfTest/")))
            continue;
        const QString text = QString::fromUtf8(TestSupport::readFile(path)).remove(comment);
        for (auto m = literal.globalMatch(text); m.hasNext();) {
            const QString name = m.next().captured(1);
            if (notSymbol.match(name).hasMatch())
                continue;
            ++found;
            if (!Symbols::has(name))
                missing << name + QStringLiteral(" (") + path + u')';
        }
    }
    // Without this, a walk that found no files would pass the missing check with nothing checked.
    EXPECT_GT(found, 0);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
    for (const char* name : {"magnifyingglass", "xmark.circle.fill", "hand.raised.fill", "testtube.2",
                             "bell.badge.fill", "checkmark", "plus"})
        EXPECT_TRUE(Symbols::has(name)) << name;
}

TEST(Symbols, TintedAndUnknown)
{
    const QImage icon = Symbols::image("flame.fill", 32, QColor(255, 0, 0));
    ASSERT_FALSE(icon.isNull());
    int covered = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor c = icon.pixelColor(x, y);
            // Only fully opaque pixels are checked; edge pixels that are partly transparent are
            // skipped.
            if (c.alpha() == 255) {
                ++covered;
                EXPECT_EQ(c.rgb(), qRgb(255, 0, 0));
            }
        }
    }
    // More than 100 opaque pixels shows the icon really drew something, not a stray pixel.
    EXPECT_GT(covered, 100);
    EXPECT_TRUE(Symbols::image("no.such.symbol", 32, Qt::red).isNull());
    EXPECT_FALSE(Symbols::has(""));
    EXPECT_GE(Symbols::names().size(), 36);
}
