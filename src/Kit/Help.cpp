/*
 * Holds the application's help pages in a process-wide list, adds the kit's look and about pages
 * when an id is missing, and answers searches and page choices. search() folds the query words and
 * the page text the same way, so case and accents do not matter. It keeps pages that hold every
 * word and lists title matches first. pageShown() uses the search results together with a selected
 * or initial id. show() only forwards to the replaceable opener, which is showWindow by default.
 */
#include "Kit/Help.h"

#include "Kit/Keys.h"
#include "Kit/KitHost.h"

#include <QHash>

#include <algorithm>

namespace CRVNHelp {

namespace {

QList<CRVNHelpTopic>& storage()
{
    // A function-local static is built on first use, so the list exists whenever it is first
    // called.
    static QList<CRVNHelpTopic> list;
    return list;
}

bool hasID(const QList<CRVNHelpTopic>& pages, const QString& id)
{
    return std::any_of(pages.begin(), pages.end(), [&](const CRVNHelpTopic& t) { return t.id == id; });
}

// Case and diacritics folded without a locale: decomposed, combining marks
// dropped, case-folded ("É" and "e" are the same).
QString fold(const QString& text)
{
    // Form D splits "é" into "e" plus a combining accent, and the loop then drops the accent as
    // Mark_NonSpacing.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.toCaseFolded();
}

// The pages are fixed for the run, so each page's folded text is worked out
// once, not at every keystroke.
QString foldedSearchText(const CRVNHelpTopic& page)
{
    static QHash<QString, QString> cache;
    // The key is the combined text itself, so a page whose content changes gets a new entry and
    // never an old result.
    const QString text = page.title + u'\n' + page.body + u'\n' + page.keywords.join(u' ');
    if (const auto it = cache.constFind(text); it != cache.cend())
        return *it;
    // Growth is bounded by clearing the whole cache once it passes 512 entries.
    if (cache.size() > 512)
        cache.clear();
    return *cache.insert(text, fold(text));
}

QStringList words(const QString& query)
{
    QStringList out;
    QString word;
    // Splits at any white space, and runs of spaces produce no empty words: "  Zoom  Level" gives
    // "zoom" and "level".
    for (QChar c : query.toLower()) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                out.append(fold(word));
            word.clear();
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        out.append(fold(word));
    return out;
}

std::optional<CRVNHelpTopic> withID(const QList<CRVNHelpTopic>& pages, const QString& id)
{
    for (const CRVNHelpTopic& page : pages) {
        if (page.id == id)
            return page;
    }
    return std::nullopt;
}

} // namespace

const QList<CRVNHelpTopic>& topics()
{
    return storage();
}
void setTopics(const QList<CRVNHelpTopic>& topics)
{
    storage() = topics;
}

QList<CRVNHelpTopic> allTopics()
{
    // A copy, so the pages appended here never reach storage().
    QList<CRVNHelpTopic> pages = topics();
    if (!hasID(pages, QStringLiteral("look")))
        pages.append(lookTopic());
    if (!hasID(pages, QStringLiteral("about")))
        pages.append(aboutTopic());
    return pages;
}

CRVNHelpTopic lookTopic()
{
    // The shortcut text for a key, such as "Ctrl+0" or "⌘ 0", depending on the platform.
    const auto key = [](const QString& k) { return CVKeys::command(k, false, true); };
    const QString body = QStringLiteral("## Themes\n"
                                        "Choose a color theme from the Theme menu: Cobalt Gunmetal, Candy Red "
                                        "Titanium, Rose Gold, Lavender Pearl, Midnight Black or Brushed Gray. Some "
                                        "apps add more.\n"
                                        "\n"
                                        "## Interface zoom\n"
                                        "Make everything bigger or smaller, from 85% to 200%:\n") +
                         QStringLiteral("\u2022 View \u2192 Zoom In (%1) and Zoom Out (%2)\n")
                             .arg(key(QStringLiteral("+")), key(QStringLiteral("\u2212"))) +
                         QStringLiteral("\u2022 View \u2192 Actual Size (%1)\n").arg(key(QStringLiteral("0"))) +
                         QStringLiteral("\u2022 View \u2192 Zoom Level to pick an exact size.");
    // The fields in struct order: id, title, body, keywords.
    return {QStringLiteral("look"),
            QStringLiteral("Themes and interface zoom"),
            body,
            {QStringLiteral("color"), QStringLiteral("colour"), QStringLiteral("theme"), QStringLiteral("zoom"),
             QStringLiteral("bigger"), QStringLiteral("smaller"), QStringLiteral("text size"),
             QStringLiteral("font size"), QStringLiteral("dark")}};
}

CRVNHelpTopic aboutTopic()
{
    // Titled with the maker's full name: the short name never stands alone
    // in help.
    const QString body = CRVNKitHost::appName() + QStringLiteral(" is made by Corvane (CRVN).\n\n") +
                         QStringLiteral("Website, updates and support: ") + CRVNKitHost::creditURL().toString();
    return {QStringLiteral("about"),
            QStringLiteral("About Corvane (CRVN)"),
            body,
            {QStringLiteral("crvn"), QStringLiteral("support"), QStringLiteral("contact"), QStringLiteral("website"),
             QStringLiteral("corvane"), QStringLiteral("credits")}};
}

QList<CRVNHelpTopic> search(const QString& query)
{
    const QList<CRVNHelpTopic> pages = allTopics();
    const QStringList wanted = words(query);
    if (wanted.isEmpty())
        return pages;
    QList<CRVNHelpTopic> inTitle;
    QList<CRVNHelpTopic> elsewhere;
    for (const CRVNHelpTopic& page : pages) {
        const QString text = foldedSearchText(page);
        // Every word must occur somewhere in the title, body or keywords. For example, "font zoom"
        // matches the look page through its keywords.
        if (!std::all_of(wanted.begin(), wanted.end(), [&](const QString& w) { return text.contains(w); }))
            continue;
        const QString title = fold(page.title);
        // One word found in the title is enough to put the page in the first group.
        const bool titleHit = std::any_of(wanted.begin(), wanted.end(),
                                          [&](const QString& w) { return title.contains(w); });
        (titleHit ? inTitle : elsewhere).append(page);
    }
    // Each group keeps book order, because pages were appended in the order of allTopics().
    return inTitle + elsewhere;
}

std::optional<CRVNHelpTopic> pageShown(const QString& query, const std::optional<QString>& selected,
                                       const std::optional<QString>& initialTopic)
{
    const QList<CRVNHelpTopic> results = search(query);
    // An explicit selection beats the initial topic. The lookup below uses allTopics(), not the
    // results, so a selected page stays shown even when the query filters it out.
    std::optional<QString> key = selected ? selected : initialTopic;
    if (!key && !results.isEmpty())
        key = results.first().id;
    if (key) {
        if (auto page = withID(allTopics(), *key))
            return page;
    }
    // Reached when the key names no page at all.
    if (!results.isEmpty())
        return results.first();
    return std::nullopt;
}

// If the opener is set to an empty function, show() does nothing.
Opener opener = showWindow;

void show(const std::optional<QString>& topic)
{
    if (opener)
        opener(topic);
}

} // namespace CRVNHelp
