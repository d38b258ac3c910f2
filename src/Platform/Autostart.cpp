#include "Platform/Autostart.h"

#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace Autostart {

namespace {

const QString group = QStringLiteral("[Desktop Entry]");

// The characters that force an Exec= argument into quotes.
bool reserved(QChar c)
{
    return QStringView(u" \t\n\"'\\><~|&;$*?#()`").contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// A desktop-entry string value: backslashes doubled, the characters that
// cannot stand in a one-line value escaped.
QString stringValue(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// A control character that a desktop-entry value has no escape for. The
// format allows none raw, and a desktop may reject the whole entry.
bool unwritable(QChar c)
{
    return c.category() == QChar::Other_Control && c != u'\n' && c != u'\t' && c != u'\r';
}

// A path that cannot name the program, so an entry with it would start
// nothing: none at all (what Qt answers when a folder's name is not valid
// UTF-8), a lone surrogate, which no file name holds, or replacement
// characters that stand for bytes that were not text, unless a file of that
// very name is there.
bool unreadable(const QString& program)
{
    if (program.isEmpty() || !program.isValidUtf16())
        return true;
    return program.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(program);
}

QString execLine(const QString& program)
{
    return QStringLiteral("Exec=") + execArgument(program);
}

// The value of `key` in the [Desktop Entry] group, as written (escapes kept).
std::optional<QString> value(const QStringList& lines, const QString& key)
{
    bool inGroup = false;
    const QString prefix = key + u'=';
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'['))
            inGroup = line == group;
        else if (inGroup && line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return std::nullopt;
}

} // namespace

QString filePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only as an absolute path; desktops ignore a relative one.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/crvn-portmoor.desktop");
}

QString execArgument(const QString& argument)
{
    QString text = argument;
    text.replace(u'%', QStringLiteral("%%"));
    if (text.isEmpty() || std::any_of(text.begin(), text.end(), reserved)) {
        QString quoted = QStringLiteral("\"");
        for (const QChar c : text) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        text = quoted + u'"';
    }
    return stringValue(text);
}

QByteArray entry(const QString& program)
{
    const QString text = group + QStringLiteral("\nType=Application\nName=CRVN Portmoor\n") + execLine(program) +
                         QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool enabled(const QString& program, const QString& path)
{
    // Whatever the entry says, it does not start a program without a name.
    if (unreadable(program))
        return false;
    // Only a regular file is read: a named pipe there would hold the reader
    // until some other program wrote to it. A desktop entry is a few lines;
    // anything large is not ours.
    QFile file;
    if (RegularFile::openForReading(file, path) || file.size() > 64 * 1024)
        return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    return value(lines, QStringLiteral("Exec")) == execArgument(program) &&
           value(lines, QStringLiteral("Hidden")) != QStringLiteral("true") &&
           value(lines, QStringLiteral("X-GNOME-Autostart-enabled")) != QStringLiteral("false");
}

std::optional<QString> set(bool on, const QString& program, const QString& path)
{
    if (!on) {
        QFile file(path);
        if (!file.exists() || file.remove())
            return std::nullopt;
        return QStringLiteral("The autostart entry ") + path + QStringLiteral(" could not be removed (") +
               file.errorString() + QStringLiteral(").");
    }
    if (unreadable(program))
        return QStringLiteral("The program's own path could not be read as text, so no autostart entry was "
                              "written. Move Portmoor to a folder whose name is valid UTF-8.");
    // The entry would not be what the program's path says: better none.
    if (std::any_of(program.begin(), program.end(), unwritable))
        return QStringLiteral("The program's own path holds a control character, which an autostart entry "
                              "cannot hold, so none was written. Move Portmoor to a folder whose name has none.");
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("The autostart folder ") + folder + QStringLiteral(" could not be made.");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry(program)) < 0 || !file.commit())
        return QStringLiteral("The autostart entry ") + path + QStringLiteral(" could not be written (") +
               file.errorString() + QStringLiteral(").");
    return std::nullopt;
}

} // namespace Autostart
