#pragma once

#include "App/Screen.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The picture mode: fills a sample database through the real monitor and
// renders the screens, the alert toast, two rule editors, help pages and a
// drawing of the menu-bar menu to PNG files in a folder, for documentation.
namespace VellSnapshot {

inline const QString option = QStringLiteral("--pm-snapshot");
// The sample database, in the pictures' folder.
inline const QString sampleFile = QStringLiteral("snapshot-sample.sqlite");

// One picture of the fixed list: the file is the name and ".png".
struct SnapshotPicture {
    enum class Content {
        window,    // the main window on `screen` in `theme`
        toast,     // the main window with the newest open new-app alert as a toast
        blockRule, // the rule editor on the first Block rule
        newRule,   // the rule editor on a new Alert rule
        help,      // the help page `topic` on a panel
        menuBar,   // a still drawing of the menu-bar menu
    };
    QString name;
    Content content = Content::window;
    int width = 1400;
    Screen screen = Screen::dashboard;
    QString theme; // empty: the product's own theme
    QString topic;
};

// Every picture, in the order they are made.
const QList<SnapshotPicture>& pictures();

// The preferences the mode changes or may change, put back exactly at its end.
const QStringList& savedKeys();

// With the option and its folder, makes the sample database and the
// pictures in that folder, printing one line per picture, and answers 0, or
// 1 when the sample database could not be opened or a picture could not be
// written; none when the option or its folder is missing. Makes the
// application object (on the off-screen platform unless another one is
// asked for) when none exists.
std::optional<int> handle(const QStringList& arguments);

} // namespace VellSnapshot
