#pragma once

#include "Kit/HelpTopic.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The kit's help book: the application's pages followed by the kit's own
// "look" and "about" pages, the search over them, which page a viewer shows,
// and the one call that opens help. Main thread only.
namespace CRVNHelp {

// The application's pages in display order, as CRVNKit::install handed them.
const QList<CRVNHelpTopic>& topics();
void setTopics(const QList<CRVNHelpTopic>& topics);

// topics(), then the look page unless a page has the id "look", then the
// about page unless a page has the id "about". Computed on every call.
QList<CRVNHelpTopic> allTopics();
CRVNHelpTopic lookTopic();
// Follows the application name at the moment it is asked for.
CRVNHelpTopic aboutTopic();

// The pages holding every word of the query (case and diacritics folded,
// plain substrings of title, body and keywords), pages with a word in their
// title first, each group in book order. A query without words gives
// allTopics() unchanged.
QList<CRVNHelpTopic> search(const QString& query);

// The page a viewer shows: the page with the id `selected`, else
// `initialTopic`, else the first search result's; a key no page has gives the
// first result; no results and no page found gives none.
std::optional<CRVNHelpTopic> pageShown(const QString& query, const std::optional<QString>& selected,
                                       const std::optional<QString>& initialTopic);

// Opens help at a page id (none: the first page). Replaceable; the default
// is showWindow.
using Opener = std::function<void(const std::optional<QString>& topic)>;
extern Opener opener;

// The entry point of every help button and menu item: calls the opener.
void show(const std::optional<QString>& topic = std::nullopt);

// The default opener: the one help window ("<app> Help", frame kept under
// "CRVNHelpWindow"), made on first use and filled with a fresh viewer at
// `topic` on every call, then brought to the front.
void showWindow(const std::optional<QString>& topic);
inline const QString windowAutosaveName = QStringLiteral("CRVNHelpWindow");
// The help window once made (hidden after it is closed), else null.
QWidget* window();

} // namespace CRVNHelp
