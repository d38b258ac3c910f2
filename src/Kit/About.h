#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QMenu;

// The kit's About box. Main thread only.
namespace CRVNAbout {

// Lines shown under the version; set once at start-up.
const QStringList& extraLines();
void setExtraLines(const QStringList& lines);

// "Version " and the short version ("1.0" when missing), then " (" build ")"
// when the build value is present. Read on every call.
QString version();
inline const QString creditLine = QStringLiteral("by Corvane (CRVN)");
// "© <this year> Corvane (CRVN)", the year read on every call.
QString copyrightLine();

// Opens the one About window ("About <app>", fixed size), or brings it
// forward with fresh content where the user left it.
void show();
// The About window once made (hidden after it is closed), else null.
QWidget* window();

} // namespace CRVNAbout

// The About box's content: icon, name, version, product lines, credit, link
// and copyright, in the current theme.
class CRVNAboutView : public QWidget {
    Q_OBJECT
public:
    explicit CRVNAboutView(QWidget* parent = nullptr);
};

// The application menu's kit items: "About <app>" (opens the About box) and
// "Corvane Website" (opens the maker's web address). No shortcuts.
namespace CRVNAppMenuCommands {
// Adds the two items to `menu`.
void addTo(QMenu* menu);
// A menu titled with the application name holding the two items (desktops
// without an application menu show it first in the menu bar).
QMenu* makeMenu(QWidget* parent);
} // namespace CRVNAppMenuCommands

// The same two items, offered by the kit for applications that prefer it;
// this product installs CRVNAppMenuCommands.
namespace CRVNAboutCommands {
void addTo(QMenu* menu);
}
