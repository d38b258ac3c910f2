/*
 * Assembles the help book from the three page groups and supplies the platform-dependent texts the
 * pages quote. The user pages are built once; topics() copies them and adds the developer page
 * when the preference is on. fill() swaps each body's placeholders for these texts, and page()
 * runs fill() on every body it wraps.
 */
#include "Look/VellHelp.h"

#include "Base/VellInfo.h"
#include "Base/VellPrefs.h"
#include "Kit/HelpCommands.h"
#include "Kit/Keys.h"
#include "Look/VellHelpPages.h"

#include <QDir>
#include <QRegularExpression>

namespace VellHelp {

const QList<CRVNHelpTopic>& userTopics()
{
    // Function-local static: the first call builds every page and runs fill() on each; later calls
    // reuse the result. Concatenation order is book order.
    static const QList<CRVNHelpTopic> pages = VellHelpPages::guide() + VellHelpPages::screens() +
                                              VellHelpPages::reference();
    return pages;
}

const CRVNHelpTopic& developerNotes()
{
    static const CRVNHelpTopic page = VellHelpPages::developerNotes();
    return page;
}

QList<CRVNHelpTopic> topics()
{
    QList<CRVNHelpTopic> pages = userTopics();
    // The preference is read on each call, so switching it changes the next call's list without a
    // restart.
    if (VellPrefs::devNotes())
        pages.append(developerNotes());
    return pages;
}

QString screenTopic(const QString& screenID)
{
    // The dashboard's page is named after its title word.
    if (screenID == u"dashboard")
        return QStringLiteral("screen-vell");
    return QStringLiteral("screen-") + screenID;
}

QString key(const QString& key, bool shift)
{
    return CVKeys::command(key, shift);
}

QString dataFolderText()
{
    QString folder = QDir::cleanPath(VellInfo::dataFolder());
    const QString home = QDir::cleanPath(QDir::homePath());
    // The '/' check keeps a sibling such as /Users/ab from matching home /Users/a. /Users/a/Data
    // becomes "~/Data/", and a folder equal to home keeps its full path.
    if (folder.startsWith(home + u'/'))
        folder = u'~' + folder.mid(home.size());
    return folder + u'/';
}

} // namespace VellHelp

namespace VellHelpPages {

QString fill(const QString& body)
{
    // trimmed() drops the newline that follows each raw string's opening delimiter and the one
    // before its closing delimiter. {helpkeys} is replaced before the shortcut scan below.
    QString text = body.trimmed();
    text.replace(QStringLiteral("{honesty}"), VellInfo::honestyLine);
    text.replace(QStringLiteral("{pending}"), VellInfo::blockingPending);
    text.replace(QStringLiteral("{data}"), VellHelp::dataFolderText());
    QStringList helpKeys;
    for (const QKeySequence& keys : CRVNHelpCommands::shortcuts())
        helpKeys.append(keys.toString(QKeySequence::NativeText));
    text.replace(QStringLiteral("{helpkeys}"), helpKeys.join(QStringLiteral(" or ")));
    // Matches {key:N} or {shift:E}. Capture 1 picks the modifier and capture 2 takes everything up
    // to the next '}', so {key:+} yields "+". Braces of any other kind stay untouched.
    static const QRegularExpression shortcut(QStringLiteral("\\{(key|shift):([^}]+)\\}"));
    QString out;
    qsizetype at = 0;
    // Rebuilds the text piece by piece. For example, "{shift:E} — Export" becomes key("E", true)
    // followed by " — Export".
    for (const QRegularExpressionMatch& m : shortcut.globalMatch(text)) {
        out += text.mid(at, m.capturedStart() - at);
        out += VellHelp::key(m.captured(2), m.captured(1) == u"shift");
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

CRVNHelpTopic page(const QString& id, const QString& title, const char* body, const QStringList& keywords)
{
    // The body is decoded as UTF-8 because the literals carry bullets, dashes, arrows and
    // ellipses.
    return {id, title, fill(QString::fromUtf8(body)), keywords};
}

} // namespace VellHelpPages
