#pragma once

#include <QList>
#include <QUrl>

#include <functional>

// The one way the system opens settings panes and web articles.
namespace Opener {

using Hook = std::function<bool(const QUrl&)>;

// Replaceable; answers whether the link was opened. The default opens web
// links (http and https) with the desktop's handler and answers false for
// every other scheme, including settings-pane links where no handler exists.
extern Hook open;

// The production default behind `open`.
bool openWithDesktop(const QUrl& url);

// Tries each link in order and stops at the first that opens.
bool first(const QList<QUrl>& urls);

} // namespace Opener
